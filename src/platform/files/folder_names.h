// The names of the regular files in a folder, for a choice among files the program
// itself wrote there (its backups).
#pragma once

#include <string>
#include <vector>

namespace zentrel::platform {

// The names (not paths) of the regular files directly in folder, sorted; false when the
// folder cannot be listed (a missing folder lists as empty and true).
bool RegularFileNames(const std::string& folder, std::vector<std::string>* names);

}  // namespace zentrel::platform
