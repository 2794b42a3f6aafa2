#include "platform/files/created_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/case_insensitive_path.h"
#include "platform/files/read_only_file.h"
#include "platform/files/refused_file.h"

namespace zentrel::platform {

int OpenRegularFileForWriting(const std::string& path, WriteOpen how, mode_t mode, int* error) {
  int flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  flags |= how == WriteOpen::Append ? (O_WRONLY | O_APPEND) : O_RDWR;
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    const int code = errno;
    // ENXIO: a FIFO nobody reads. Name what stands there rather than the errno.
    struct stat info {};
    if ((code == ELOOP || code == ENXIO || code == EISDIR) && ::lstat(path.c_str(), &info) == 0) {
      NoteRefusedFile(path, KindOfMode(info.st_mode));
    }
    if (error) *error = code == ENXIO ? kNotRegularFile : code;
    return -1;
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    NoteRefusedFile(path, KindOfMode(info.st_mode));
    ::close(descriptor);
    if (error) *error = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
    return -1;
  }
  const int status = ::fcntl(descriptor, F_GETFL);
  if (status >= 0) ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
  return descriptor;
}

bool DeleteFileA(const std::string& path) {
  const ResolvedPath resolved = ResolvePathIgnoringCase(path);
  return resolved.lookup == PathLookup::Found && ::unlink(resolved.path.c_str()) == 0;
}

}  // namespace zentrel::platform
