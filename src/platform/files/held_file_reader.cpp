#include "platform/files/held_file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/read_only_file.h"

namespace zentrel::platform {

ReadResult HeldFileReader::ReadRange(uint64_t offset, uint8_t* dest, size_t length, uint64_t* fileSize) {
  *fileSize = 0;
  struct stat info {};
  struct stat named {};
  // The name is looked at (no open): the file held is read while the name still names it.
  const bool stillNamed = descriptor_ >= 0 && ::fstat(static_cast<int>(descriptor_), &info) == 0 &&
                          ::lstat(path_.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
                          named.st_dev == info.st_dev && named.st_ino == info.st_ino;
  if (!stillNamed) {
    Release();
    int code = 0;
    const int descriptor = OpenRegularFileForReading(path_, FinalLink::Refuse, &code);
    if (descriptor < 0) {
      errno = code;
      return code == ENOENT || code == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    }
    if (::fstat(descriptor, &info) != 0) {
      const int saved = errno;
      ::close(descriptor);
      errno = saved;
      return ReadResult::Failed;
    }
    descriptor_ = descriptor;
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
}

}  // namespace zentrel::platform
