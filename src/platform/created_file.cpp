#include "platform/created_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/case_insensitive_path.h"

namespace zentrel::platform {

CreatedFile::~CreatedFile() { Close(); }

bool CreatedFile::Create(const std::string& path, uint32_t* error) {
  Close();
  // An existing file in another case is the one replaced, inside folders found so too.
  const ResolvedPath resolved = ResolvePathIgnoringCase(path);
  if (resolved.lookup == PathLookup::Ambiguous) {
    if (error) *error = static_cast<uint32_t>(LookupError(resolved));
    return false;
  }
  descriptor_ = ::open(resolved.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor_ < 0) {
    if (error) *error = static_cast<uint32_t>(errno);
    return false;
  }
  return true;
}

bool CreatedFile::WriteAll(const uint8_t* bytes, size_t length, size_t* written, uint32_t* error) {
  size_t done = 0;
  bool ok = descriptor_ >= 0;
  if (!ok && error) *error = EBADF;
  while (ok && done < length) {
    const ssize_t n = ::write(descriptor_, bytes + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A write that moves nothing would loop for ever: count it as a failure.
      if (error) *error = n < 0 ? static_cast<uint32_t>(errno) : static_cast<uint32_t>(EIO);
      ok = false;
    }
  }
  if (written) *written = done;
  return ok;
}

bool CreatedFile::Close(uint32_t* error) {
  if (descriptor_ < 0) return true;
  const int result = ::close(descriptor_);
  descriptor_ = -1;
  if (result != 0 && errno != EINTR) {
    if (error) *error = static_cast<uint32_t>(errno);
    return false;
  }
  return true;
}

bool DeleteFileA(const std::string& path) {
  const ResolvedPath resolved = ResolvePathIgnoringCase(path);
  return resolved.lookup == PathLookup::Found && ::unlink(resolved.path.c_str()) == 0;
}

}  // namespace zentrel::platform
