// The Windows file systems match names without regard to case themselves: a path is
// found as written or not at all, and never ambiguous.
#include "platform/files/case_insensitive_path.h"

#include <windows.h>

namespace zentrel::platform {

ResolvedPath ResolvePathIgnoringCase(const std::string& path) {
  ResolvedPath resolved;
  resolved.path = path;
  resolved.lookup = ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ? PathLookup::Found
                                                                                   : PathLookup::Missing;
  return resolved;
}

size_t FolderListingsForTesting() { return 0; }

int LookupError(const ResolvedPath& resolved) {
  return resolved.lookup == PathLookup::Found ? 0 : static_cast<int>(ERROR_FILE_NOT_FOUND);
}

}  // namespace zentrel::platform
