/*
 * Opens a regular file once and lets its descriptor carry the later work: the size, the flock, the
 * /proc path and the check by name all start from it, while path_ serves messages and that check.
 * A lock can be taken only after Open has succeeded.
 */
#include "platform/files/held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/held_folder_open.h"
#include "platform/files/read_only_descriptor.h"
#include "platform/files/read_only_file.h"

namespace zentrel::platform {

bool HeldFile::Open(const HeldFolder& folder, const std::string& path, std::string* error) {
  Close();
  const bool absolute = !path.empty() && path.front() == '/';
  path_ = absolute ? path : folder.Path() + path;
  int code = 0;
  int descriptor = -1;
  if (absolute) {
    do {
      descriptor = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    // Read below only when the open failed; KeepIfRegular overwrites it when it refuses the file.
    code = errno;
  } else if (folder.IsOpen()) {
    descriptor = OpenBeneath(static_cast<int>(folder.descriptor_), path, O_RDWR | O_NONBLOCK | O_NOCTTY, 0, &code);
  } else {
    code = EBADF;
  }
  // KeepIfRegular has already closed a descriptor it refuses, so here the number is only
  // forgotten.
  if (descriptor >= 0 && !KeepIfRegular(descriptor, &code)) descriptor = -1;
  if (descriptor < 0) {
    *error = "the chip image " + path_ +
             (code == ENOENT ? " does not exist"
              : code == ELOOP || code == EXDEV ? " is reached through a symbolic link, which is not followed"
              : code == EISDIR || code == kNotRegularFile ? " is no regular file"
                                                          : std::string(" cannot be opened: ") + std::strerror(code));
    return false;
  }
  descriptor_ = descriptor;
  return true;
}

void HeldFile::Close() {
  // Must come before the close: it needs the descriptor, and it clears locked_ so that the next
  // Open starts without a lock.
  Unlock();
  if (descriptor_ >= 0) ::close(static_cast<int>(descriptor_));
  descriptor_ = -1;
}

// Good only while the descriptor stays open: descriptor 7 gives /proc/self/fd/7, which names
// nothing of ours after Close.
std::string HeldFile::AccessPath() const { return "/proc/self/fd/" + std::to_string(descriptor_); }

bool HeldFile::StillAtPath() const {
  return descriptor_ >= 0 && SameFileAtPath(static_cast<int>(descriptor_), path_, false);
}

bool HeldFile::Size(uint64_t* size) const { return descriptor_ >= 0 && DescriptorSize(descriptor_, size); }

bool HeldFile::TryLock(bool* busy, std::string* error) {
  *busy = false;
  if (locked_) return true;
  if (descriptor_ < 0) {
    *error = "the chip image is not open";
    return false;
  }
  locked_ = LockDescriptor(static_cast<int>(descriptor_), path_, busy, error);
  return locked_;
}

bool HeldFile::LockShared(uint32_t waitMs, std::string* error) {
  if (locked_) return true;
  if (descriptor_ < 0) {
    *error = "the chip image is not open";
    return false;
  }
  locked_ = LockDescriptorShared(static_cast<int>(descriptor_), path_, waitMs, error);
  return locked_;
}

void HeldFile::Unlock() {
  // locked_ is a flag, not a count: one Unlock ends the lock however often LockShared was called.
  if (!locked_) return;
  ::flock(static_cast<int>(descriptor_), LOCK_UN);
  locked_ = false;
}

}  // namespace zentrel::platform
