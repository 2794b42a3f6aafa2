#include "platform/files/folder_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zentrel::platform {

bool RegularFileNames(const std::string& folder, std::vector<std::string>* names) {
  names->clear();
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return error == std::errc::no_such_file_or_directory;
  for (const std::filesystem::directory_entry& entry : entries) {
    // A link is not followed: the program's own files are never links.
    if (entry.is_regular_file(error) && !entry.is_symlink(error)) names->push_back(entry.path().filename().string());
  }
  std::sort(names->begin(), names->end());
  return true;
}

}  // namespace zentrel::platform
