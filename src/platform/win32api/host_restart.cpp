/*
 * Reads from the system root's configuration whether the real machine is to restart, builds the
 * systemctl command and runs it. RestartHost blocks until the child has ended, so its result is
 * the command's own exit status.
 */
#include "platform/win32api/host_restart.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/device/device_table.h"
#include "platform/win32api/exit_windows.h"
#include "platform/profile/private_profile.h"
#include "platform/files/system_root.h"

extern char** environ;

namespace zentrel::platform {

bool HostRestartWanted() {
  char value[8];
  GetPrivateProfileStringA("HOST", "HOST_RESTART", "0", value, sizeof value, SystemRoot() + kHostConfigName);
  return std::string(value) == "1";
}

bool EnableHostShutdownPrivilege() { return AdministratorHoldsShutdownPrivilege(); }

std::vector<std::string> HostRestartCommand(bool restart) { return {"systemctl", restart ? "reboot" : "poweroff"}; }

// Runs the command (no shell) and waits for it.
bool RestartHost(const std::vector<std::string>& command, uint32_t, uint32_t) {
  std::vector<char*> argv;
  // The pointers borrow the strings of command, which must stay unchanged until the spawn; the
  // null entry marks the end of the list.
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  int status = 0;
  bool ok = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
  // A signal may interrupt the wait; only another error gives up on the child.
  while (ok && ::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) ok = false;
  }
  if (ok && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  SetLastError(ERROR_GEN_FAILURE);
  return false;
}

}  // namespace zentrel::platform
