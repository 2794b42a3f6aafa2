#include "platform/read_only_file.h"

#include "platform/case_insensitive_path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentrel::platform {

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const std::string& path, uint32_t* error) {
  Close();
  const ResolvedPath resolved = ResolvePathIgnoringCase(path);
  if (resolved.lookup != PathLookup::Found) {
    if (error) *error = static_cast<uint32_t>(LookupError(resolved));
    return false;
  }
  int descriptor;
  // Without blocking: a FIFO with no writer must not hold the run at its open.
  do {
    descriptor = ::open(resolved.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    if (error) *error = static_cast<uint32_t>(errno);
    return false;
  }
  // Only a regular file holds what a reader here wants; a folder, a FIFO or a device
  // is refused at once, as a file that cannot be opened.
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int refusal = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    ::close(descriptor);
    if (error) *error = static_cast<uint32_t>(refusal);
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
