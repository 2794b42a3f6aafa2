// What a run killed in the middle of writing leaves in the program's own folders, and
// the few file operations that tidy it: temporary files of a process that is gone, the
// names of a folder's regular files, a rename that never replaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentrel::platform {

struct TemporaryFile {
  std::string path;
  int64_t writer = 0;  // the process that was writing it
};

// The temporary files in folder ("name.tmp-PID-..." of a replacement, ".partial-PID-..."
// of a created file). None while the folder cannot be listed.
std::vector<TemporaryFile> TemporaryFiles(const std::string& folder);

// The names of the regular files in folder (links, folders and devices left out).
std::vector<std::string> RegularFileNames(const std::string& folder);

// Removes the file itself (a link at the name is removed, never what it names). False
// with the system error code.
bool RemoveFile(const std::string& path, int* error);

// Gives from the name to, which must not exist (EEXIST otherwise). False with the
// system error code.
bool RenameWithoutReplacing(const std::string& from, const std::string& to, int* error);

}  // namespace zentrel::platform
