// The folder as Windows lists it. Who may write it is the folder's access list, which
// the system's administrators set; there is no one owner to check as on Linux.
#include "platform/trust/trusted_key_folder.h"

#include <algorithm>

#include <windows.h>

namespace zentrel::platform {
namespace {

constexpr DWORD kLargestKeyFile = 64 * 1024;

KeyFolderListing Refused(std::string why) {
  KeyFolderListing listing;
  listing.state = KeyFolderListing::State::kRefused;
  listing.refusal = std::move(why);
  return listing;
}

// False when the file cannot be opened, is not a disk file, is too large or fails to read. The
// share flags let the open succeed while others have the file open for writing or deletion.
bool ReadKeyFile(const std::string& path, std::string* text) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  // A file of exactly 65536 bytes still passes. The limit also keeps the size within the DWORD
  // that ReadFile takes.
  bool ok = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size) && size.QuadPart <= kLargestKeyFile;
  if (ok) {
    text->assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    // An empty file counts as read, without a ReadFile call. If the file has shrunk since it was
    // measured, got is smaller and the text is cut to it.
    ok = text->empty() || ::ReadFile(file, text->data(), static_cast<DWORD>(text->size()), &got, nullptr);
    text->resize(got);
  }
  ::CloseHandle(file);
  return ok;
}

}  // namespace

// The administrator flag is unnamed because nothing here depends on it.
KeyFolderListing ListKeyFolder(const std::string& folder, bool) {
  const std::string named = "the trusted keys folder " + folder;
  const DWORD attributes = ::GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    // A missing parent folder counts as a missing folder too; any other error refuses.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return KeyFolderListing{};
    return Refused(named + " cannot be read (error " + std::to_string(error) + ")");
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Refused(named + " is not a folder");
  WIN32_FIND_DATAA found{};
  const HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return Refused(named + " cannot be read (error " + std::to_string(::GetLastError()) + ")");
  }
  std::vector<std::string> names;
  // FindFirstFileA has already delivered the first entry, so the body runs before FindNextFileA.
  // The continue below jumps to the loop's condition and so still moves on.
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    names.push_back(name);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  KeyFolderListing listing;
  listing.state = KeyFolderListing::State::kRead;
  // Counted before links, subfolders and unreadable files are passed over, so a folder holding
  // only those does not look empty.
  listing.entries = names.size();
  for (const std::string& name : names) {
    const std::string path = folder + "\\" + name;
    // For a link these are the attributes of the link itself and not of its target, so the
    // reparse-point bit shows.
    const DWORD kind = ::GetFileAttributesA(path.c_str());
    // Nothing inside the folder is read through a link.
    if (kind == INVALID_FILE_ATTRIBUTES || (kind & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    std::string text;
    // A file that cannot be read is left out without refusing the folder.
    if (ReadKeyFile(path, &text)) listing.files.emplace_back(name, std::move(text));
  }
  return listing;
}

}  // namespace zentrel::platform
