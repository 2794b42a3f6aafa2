#include "platform/win32api/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/refused_file.h"
#include "platform/files/system_root.h"

namespace zentrel::platform {

NamedMutex::~NamedMutex() { Close(); }

bool NamedMutex::Create(const std::string& name) {
  Close();
  if (name.empty() || name.find('/') != std::string::npos) {
    lastError_ = EINVAL;
    return false;
  }
  path_ = SystemRoot() + name + ".lock";
  // Close-on-exec: a program we start must not keep our instance lock alive. Read
  // access is all flock needs, so that a lock file another user (an administrator's
  // run) left behind still serves this user.
  int descriptor;
  do {
    descriptor = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    lastError_ = errno;
    struct stat planted {};
    if (lastError_ == ELOOP && ::lstat(path_.c_str(), &planted) == 0) {
      NoteRefusedFile(path_, KindOfMode(planted.st_mode));
    }
    return false;
  }
  // O_NONBLOCK opens a FIFO without waiting; a lock must still be a plain file.
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    NoteRefusedFile(path_, KindOfMode(info.st_mode));
    ::close(descriptor);
    lastError_ = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  descriptor_ = descriptor;
  lastError_ = 0;
  return true;
}

bool NamedMutex::TryLock() {
  if (descriptor_ < 0) {
    lastError_ = EBADF;
    return false;
  }
  if (locked_) return true;
  int result;
  do {
    result = ::flock(descriptor_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    lastError_ = errno;
    return false;
  }
  locked_ = true;
  return true;
}

void NamedMutex::Unlock() {
  if (descriptor_ >= 0 && locked_) ::flock(descriptor_, LOCK_UN);
  locked_ = false;
}

void NamedMutex::Close() {
  Unlock();
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

}  // namespace zentrel::platform
