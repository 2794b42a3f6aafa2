#include "platform/files/held_file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_identity.h"
#include "platform/files/read_only_file.h"

namespace zentrel::platform {

ReadResult HeldFileReader::ReadRange(uint64_t offset, uint8_t* dest, size_t length, uint64_t* fileSize) {
  *fileSize = 0;
  struct stat info {};
  const bool stillNamed = descriptor_ >= 0 && !recent_ && ::fstat(static_cast<int>(descriptor_), &info) == 0 &&
                          info.st_nlink > 0 && info.st_ctim.tv_sec == changed_.tv_sec &&
                          info.st_ctim.tv_nsec == changed_.tv_nsec;
  if (!stillNamed) {
    Release();
    // A rename within the tick of the file's last change would leave its change time
    // as it was: a file changed in the tick it is opened in is opened again next time.
    const timespec openStart = CoarseNow();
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
    changed_ = info.st_ctim;
    recent_ = !ChangedBefore(IdentityFrom(info), openStart);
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
