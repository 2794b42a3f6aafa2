/*
 * Opens regular files and supplies the read, seek, size and close steps on their descriptors. The
 * type is checked on the open descriptor rather than the path, so nothing can take the file's
 * place between check and use. Opens and reads that a signal interrupts are repeated.
 */
#include "platform/files/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/files/read_only_descriptor.h"
#include "platform/files/refused_file.h"

namespace zentrel::platform {

int OpenRegularFileForReading(const std::string& path, FinalLink link, int* error) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (link == FinalLink::Refuse) flags |= O_NOFOLLOW;
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    // Saved at once, because the calls that follow may change errno.
    const int code = errno;
    // Under Follow, ELOOP means too many links in the path, not a refused one, so nothing is
    // noted.
    if (code == ELOOP && link == FinalLink::Refuse) NoteRefusedFile(path, RefusedKind::Link);
    if (error) *error = code;
    return -1;
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int code = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
    NoteRefusedFile(path, KindOfMode(info.st_mode));
    ::close(descriptor);
    if (error) *error = code;
    return -1;
  }
  // Reads of a regular file never wait; clearing the flag keeps them whole all the same.
  const int status = ::fcntl(descriptor, F_GETFL);
  if (status >= 0) ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
  return descriptor;
}

bool ReadSome(intptr_t descriptor, uint8_t* bytes, size_t length, size_t* got, uint32_t* error) {
  for (;;) {
    const ssize_t read = ::read(static_cast<int>(descriptor), bytes, length);
    // A read of 0 bytes is a success that marks the end of the file, and a short read is passed on
    // as it is; filling the request is left to the caller.
    if (read >= 0) {
      *got = static_cast<size_t>(read);
      return true;
    }
    if (errno != EINTR) {
      if (error) *error = static_cast<uint32_t>(errno);
      return false;
    }
  }
}

bool SeekDescriptor(intptr_t descriptor, uint64_t offset, uint32_t* error) {
  // off_t is signed, so a larger offset would turn negative. lseek is then not called and errno
  // not set, which is why EINVAL is chosen by the same test below.
  if (offset > static_cast<uint64_t>(INT64_MAX) ||
      ::lseek(static_cast<int>(descriptor), static_cast<off_t>(offset), SEEK_SET) < 0) {
    if (error) *error = static_cast<uint32_t>(offset > static_cast<uint64_t>(INT64_MAX) ? EINVAL : errno);
    return false;
  }
  return true;
}

bool DescriptorSize(intptr_t descriptor, uint64_t* size) {
  struct stat info {};
  if (::fstat(static_cast<int>(descriptor), &info) != 0 || info.st_size < 0) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

void CloseDescriptor(intptr_t descriptor) { ::close(static_cast<int>(descriptor)); }

}  // namespace zentrel::platform
