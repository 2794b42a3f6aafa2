// Names opened the way Windows opens them on a file system that tells case apart: a
// path that does not exist as written is looked up folder by folder, each name matched
// without regard to case (ASCII letters, as every other name of this layer) in its
// folder. An exact match always wins; two or more names that differ only in case, with
// none of them exact, are an error rather than a guess. A folder listed to match a name
// is not listed again while it stays unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zentrel::platform {

enum class PathLookup {
  Found,      // path names an existing entry
  Missing,    // some name has no match; path holds the folders found and the rest as written
  Ambiguous,  // a name matches several entries in its folder (listed in candidates)
};

struct ResolvedPath {
  PathLookup lookup = PathLookup::Missing;
  std::string path;
  std::vector<std::string> candidates;  // Ambiguous: the folder's entries that matched
};

// Resolves path (absolute, or relative to the current folder). A Missing result is
// where a file of that name would be created: inside the folders that exist.
ResolvedPath ResolvePathIgnoringCase(const std::string& path);

// How many times a folder was listed to match a name (a listing is kept while the
// folder stays unchanged), for tests. Always 0 where the file system matches names itself.
size_t FolderListingsForTesting();

// The system error code of a lookup that did not find its file (ENOENT, or ENOTUNIQ
// for a name that several entries match); 0 when it was found.
int LookupError(const ResolvedPath& resolved);

}  // namespace zentrel::platform
