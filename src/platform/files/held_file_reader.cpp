#include "platform/files/held_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/held_folder_open.h"

namespace zentrel::platform {

bool HeldFileReader::StillNamed(const struct stat& info) {
  if (info.st_nlink == 0) return false;  // removed, or replaced by a rename
  if (namedBeforeItsLastChange_ && IdentityFrom(info) == named_) return true;
  // Changed since, or within the tick of the last look: the name inside the folder is
  // looked at (no open, no path looked up again).
  const timespec tick = CoarseNow();
  struct stat atName {};
  if (::fstatat(static_cast<int>(folder_.descriptor_), name_.c_str(), &atName, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(atName.st_mode) || atName.st_dev != info.st_dev || atName.st_ino != info.st_ino) {
    return false;
  }
  named_ = IdentityFrom(info);
  namedBeforeItsLastChange_ = ChangedBefore(named_, tick);
  return true;
}

ReadResult HeldFileReader::ReadRange(uint64_t offset, uint8_t* dest, size_t length, uint64_t* fileSize) {
  *fileSize = 0;
  struct stat info {};
  const bool held = descriptor_ >= 0 && ::fstat(static_cast<int>(descriptor_), &info) == 0 && StillNamed(info);
  if (!held) {
    Release();
    if (!folder_.IsOpen()) {
      errno = EBADF;
      return ReadResult::Failed;
    }
    // The open looks at the name: a file found that was last changed before it is the
    // one at the name for as long as its status stays the same.
    const timespec tick = CoarseNow();
    int code = 0;
    const int descriptor = OpenBeneath(static_cast<int>(folder_.descriptor_), name_, O_RDONLY | O_NONBLOCK | O_NOCTTY,
                                       0, &code);
    if (descriptor < 0 || !KeepIfRegular(descriptor, &code)) {
      errno = code;
      return code == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    if (::fstat(descriptor, &info) != 0) {
      const int saved = errno;
      ::close(descriptor);
      errno = saved;
      return ReadResult::Failed;
    }
    descriptor_ = descriptor;
    named_ = IdentityFrom(info);
    namedBeforeItsLastChange_ = ChangedBefore(named_, tick);
  }
  *fileSize = static_cast<uint64_t>(info.st_size);
  if (offset > *fileSize || length > *fileSize - offset) {
    errno = EINVAL;
    return ReadResult::Failed;
  }
  size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(static_cast<int>(descriptor_), dest + done, length - done,
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {  // a file cut short meanwhile is not read whole
      if (got == 0) errno = EIO;
      return ReadResult::Failed;
    }
    done += static_cast<size_t>(got);
  }
  return ReadResult::Ok;
}

void HeldFileReader::Release() {
  if (descriptor_ >= 0) ::close(static_cast<int>(descriptor_));
  descriptor_ = -1;
  namedBeforeItsLastChange_ = false;
}

}  // namespace zentrel::platform
