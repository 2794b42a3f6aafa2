// The folder and the last name of a path, split at the system's separators ('/', and
// on Windows '\' as well), without asking the file system.
#pragma once

#include <string>

namespace zentrel::platform {

bool IsPathSeparator(char c);

// "." for a bare name; the root itself for a name directly in the root.
std::string FolderOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

}  // namespace zentrel::platform
