#include "platform/files/leftover_files.h"

#include "platform/files/leftover_names.h"
#include "platform/windows/win32_file.h"

namespace zentrel::platform {
namespace {

// Each entry of folder with whether it is a plain file (a reparse point, a link among
// them, is none).
template <typename Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
  WIN32_FIND_DATAA found{};
  HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    visit(name, (found.dwFileAttributes & notPlain) == 0);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
}

}  // namespace

std::vector<TemporaryFile> TemporaryFiles(const std::string& folder) {
  std::vector<TemporaryFile> files;
  ForEachEntry(folder, [&](const std::string& name, bool regular) {
    const int64_t writer = WriterOfTemporary(name);
    if (regular && writer > 0) files.push_back({folder + "\\" + name, writer});
  });
  return files;
}

std::vector<std::string> RegularFileNames(const std::string& folder) {
  std::vector<std::string> names;
  ForEachEntry(folder, [&](const std::string& name, bool regular) {
    if (regular) names.push_back(name);
  });
  return names;
}

bool RemoveFile(const std::string& path, int* error) {
  if (::DeleteFileA(path.c_str())) return true;
  *error = win32::ErrnoOf(::GetLastError());
  return false;
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to, int* error) {
  // Without MOVEFILE_REPLACE_EXISTING a taken name refuses the move.
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  *error = win32::ErrnoOf(::GetLastError());
  return false;
}

}  // namespace zentrel::platform
