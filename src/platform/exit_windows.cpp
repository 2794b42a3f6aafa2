/*
 * Turns a restart or shutdown request into either a systemctl command on the host or a line in the
 * emulated machine's event log. ExitWindowsEx checks the flags, reads the host setting anew for
 * each valid request and takes one of the two routes. A failed host command is reported as a
 * failure and does not fall back to the log.
 */
#include "platform/exit_windows.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

#include "platform/device_table.h"
#include "platform/machine_config.h"
#include "platform/machine_events.h"
#include "platform/private_profile.h"
#include "platform/system_root.h"
#include "platform/user.h"

extern char** environ;

namespace zentrel::platform {
namespace {

HostCommandRunner overrideRunner;

// Runs the program with its arguments (no shell) and waits for it.
bool RunHostCommand(const std::vector<std::string>& arguments) {
  if (overrideRunner) return overrideRunner(arguments);
  std::vector<char*> argv;
  // The pointers borrow from the arguments, which must outlive the spawn; posix_spawnp does not
  // write through them.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    // A signal can interrupt the wait while the child still runs, so only other errors end it.
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The real machine is restarted only when the system configuration names it.
bool HostRestartConfigured() {
  char value[8];
  GetPrivateProfileStringA("HOST", "HOST_RESTART", "0", value, sizeof value, SystemRoot() + kHostConfigName);
  return std::string(value) == "1";
}

}  // namespace

bool EnableShutdownPrivilege() {
  if (IsAdministrator()) return true;
  SetLastError(ERROR_NOT_ALL_ASSIGNED);
  return false;
}

bool ExitWindowsEx(uint32_t flags, uint32_t /*reserved*/) {
  // Restart wins when both are asked for: 0x3 is a restart. EWX_FORCE alone (0x4) asks for neither
  // and is refused.
  const bool restart = (flags & EWX_REBOOT) != 0;
  const bool shutdown = (flags & (EWX_SHUTDOWN | EWX_POWEROFF)) != 0;
  if (!restart && !shutdown) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (HostRestartConfigured()) {
    if (RunHostCommand({"systemctl", restart ? "reboot" : "poweroff"})) return true;
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  char flagsText[16];
  std::snprintf(flagsText, sizeof flagsText, "0x%x", flags);
  const std::string line = std::string(restart ? "restart" : "shutdown") + " flags=" + flagsText;
  if (!AppendMachineEvent(CurrentMachineFolder(), line)) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  return true;
}

void SetHostCommandRunnerForTesting(HostCommandRunner runner) { overrideRunner = std::move(runner); }

}  // namespace zentrel::platform
