#include "platform/host/process_identity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace zentrel::platform {

int64_t CurrentProcessId() { return ::getpid(); }

// Signal 0 only asks: a process of another user still counts as alive.
bool ProcessAlive(int64_t processId) {
  if (processId <= 0) return false;
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

}  // namespace zentrel::platform
