#include "platform/files/path_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zentrel::platform {

bool PathLock::TryLock(const std::string& path, bool* busy, std::string* error) {
  *busy = false;
  if (descriptor_ >= 0) return true;
  // Read-only and non-blocking: the path may be a folder, a FIFO must not stall us.
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    *error = "cannot open " + path + " to lock it: " + std::strerror(errno);
    return false;
  }
  int result;
  do {
    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int code = errno;
    ::close(descriptor);
    *busy = code == EWOULDBLOCK;
    *error = *busy ? path + " is being programmed by another process"
                   : "cannot lock " + path + ": " + std::strerror(code);
    return false;
  }
  descriptor_ = descriptor;
  return true;
}

void PathLock::Unlock() {
  if (descriptor_ < 0) return;
  ::close(descriptor_);  // closing the only descriptor drops the lock
  descriptor_ = -1;
}

}  // namespace zentrel::platform
