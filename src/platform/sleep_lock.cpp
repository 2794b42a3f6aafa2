#include "platform/sleep_lock.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zentrel::platform {

bool SleepLock::Take() {
  if (holder_ > 0) return true;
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
