/*
 * Turns a path into a descriptor only when a regular file stands there, and reads from it in whole
 * requests. ReadOnlyFile::Open resolves the name without regard to case, passes the resolved path
 * to OpenRegularFileForReading and keeps the result in descriptor_ until Close or the destructor.
 * Each Read advances the descriptor's own position, so successive calls walk through the file.
 */
#include "platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/case_insensitive_path.h"
#include "platform/refused_file.h"

namespace zentrel::platform {

int OpenRegularFileForReading(const std::string& path, FinalLink link, int* error) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (link == FinalLink::Refuse) flags |= O_NOFOLLOW;
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    // Saved first, since noting the refusal may change errno.
    const int code = errno;
    // With links followed, ELOOP means a cycle or too long a chain, which is not a refused final
    // link.
    if (code == ELOOP && link == FinalLink::Refuse) NoteRefusedFile(path, RefusedKind::Link);
    if (error) *error = code;
    return -1;
  }
  // Zeroed so that a failed fstat still gives a defined mode: kNotRegularFile and
  // RefusedKind::Other.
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

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const std::string& path, uint32_t* error) {
  // A failed Open therefore leaves the object closed, not on its former file.
  Close();
  const ResolvedPath resolved = ResolvePathIgnoringCase(path);
  if (resolved.lookup != PathLookup::Found) {
    if (error) *error = static_cast<uint32_t>(LookupError(resolved));
    return false;
  }
  int code = 0;
  const int descriptor = OpenRegularFileForReading(resolved.path, FinalLink::Follow, &code);
  if (descriptor < 0) {
    if (error) *error = static_cast<uint32_t>(code);
    return false;
  }
  descriptor_ = descriptor;
  return true;
}

bool ReadOnlyFile::Read(uint8_t* bytes, size_t capacity, size_t* bytesRead, uint32_t* error) {
  size_t total = 0;
  if (bytesRead) *bytesRead = 0;
  if (descriptor_ < 0) {
    if (error) *error = EBADF;
    return false;
  }
  // A regular file may still come in pieces (signals, very large requests): keep
  // reading until the request is filled or the file ends, as one ReadFile would.
  while (total < capacity) {
    const ssize_t got = ::read(descriptor_, bytes + total, capacity - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (error) *error = static_cast<uint32_t>(errno);
      return false;
    }
    // With 30 bytes left and a capacity of 100, the loop reads 30, then 0, and succeeds with
    // *bytesRead 30.
    if (got == 0) break;
    total += static_cast<size_t>(got);
  }
  if (bytesRead) *bytesRead = total;
  return true;
}

void ReadOnlyFile::Close() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

}  // namespace zentrel::platform
