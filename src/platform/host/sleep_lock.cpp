#include "platform/host/sleep_lock.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

extern char** environ;

namespace zentrel::platform {
namespace {

// logind is asked over the system bus. Where the bus's socket is not there (a container,
// a system without D-Bus) the holder could only fail after its own start-up, so it is
// not started. An address other than a single socket path is left to the holder.
bool SystemBusMayBeReached() {
  constexpr std::string_view kUnixPath = "unix:path=";
  std::string socketPath = "/run/dbus/system_bus_socket";
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') {
    const std::string_view given(address);
    if (given.rfind(kUnixPath, 0) != 0 || given.find_first_of(",;") != std::string_view::npos) return true;
    socketPath = std::string(given.substr(kUnixPath.size()));
  }
  struct stat info {};
  return ::stat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

bool SleepLock::Take() {
  if (holder_ > 0) return true;
  if (!SystemBusMayBeReached()) return false;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The holder reads the pipe until it closes; it prints nothing over the program's own.
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* const argv[] = {const_cast<char*>("systemd-inhibit"), const_cast<char*>("--what=sleep"),
                        const_cast<char*>("--who=Zentrel"), const_cast<char*>("--why=The BIOS is being updated"),
                        const_cast<char*>("--mode=block"), const_cast<char*>("cat"), nullptr};
  // A group of its own: Ctrl+C on the terminal reaches the program (which holds it
  // until the write is over), not the lock's holder.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t child = -1;
  const int failed = ::posix_spawnp(&child, argv[0], &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (failed != 0) {
    ::close(fds[1]);
    return false;
  }
  holder_ = child;
  input_ = fds[1];
  return true;
}

void SleepLock::Release() {
  if (holder_ <= 0) return;
  // The end of its input ends the holder, and the lock with it.
  ::close(input_);
  ::waitpid(holder_, nullptr, 0);
  holder_ = -1;
  input_ = -1;
}

}  // namespace zentrel::platform
