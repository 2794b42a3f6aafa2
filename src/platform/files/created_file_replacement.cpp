// CreatedFile on either system's atomic replacement; the name is looked up as
// case_insensitive_path.h does on each.
#include <cerrno>

#include "platform/files/case_insensitive_path.h"
#include "platform/files/created_file.h"

namespace zentrel::platform {

bool CreatedFile::Create(const std::string& path, uint32_t* error) {
  // An existing file in another case is the one replaced, inside folders found so too.
  const ResolvedPath resolved = ResolvePathIgnoringCase(path);
  if (resolved.lookup == PathLookup::Ambiguous) {
    if (error) *error = static_cast<uint32_t>(LookupError(resolved));
    return false;
  }
  if (!replacement_.Begin(resolved.path)) {
    if (error) *error = static_cast<uint32_t>(errno);
    return false;
  }
  return true;
}

bool CreatedFile::WriteAll(const uint8_t* bytes, size_t length, size_t* written, uint32_t* error) {
  if (written) *written = 0;
  if (!replacement_.Write(std::string_view(reinterpret_cast<const char*>(bytes), length))) {
    if (error) *error = static_cast<uint32_t>(errno);
    return false;
  }
  if (written) *written = length;
  return true;
}

bool CreatedFile::Close(uint32_t* error) {
  if (!replacement_.IsOpen()) return true;
  if (!replacement_.Commit()) {
    if (error) *error = static_cast<uint32_t>(errno);
    return false;
  }
  return true;
}

}  // namespace zentrel::platform
