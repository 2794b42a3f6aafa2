// ReadOnlyFile on either system's descriptor steps.
#include <cerrno>

#include "platform/files/case_insensitive_path.h"
#include "platform/files/read_only_descriptor.h"
#include "platform/files/read_only_file.h"

namespace zentrel::platform {

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const std::string& path, uint32_t* error) {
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

// A regular file may still come in pieces (signals, very large requests): reading goes
// on until the request is filled or the file ends, as one ReadFile would.
bool ReadOnlyFile::Read(uint8_t* bytes, size_t capacity, size_t* bytesRead, uint32_t* error) {
  size_t total = 0;
  if (bytesRead) *bytesRead = 0;
  if (descriptor_ < 0) {
    if (error) *error = EBADF;
    return false;
  }
  while (total < capacity) {
    size_t got = 0;
    if (!ReadSome(descriptor_, bytes + total, capacity - total, &got, error)) return false;
    if (got == 0) break;
    total += got;
  }
  if (bytesRead) *bytesRead = total;
  return true;
}

void ReadOnlyFile::Close() {
  if (descriptor_ >= 0) {
    CloseDescriptor(descriptor_);
    descriptor_ = -1;
  }
}

}  // namespace zentrel::platform
