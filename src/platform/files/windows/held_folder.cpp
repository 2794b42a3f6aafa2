// The Windows side: the folder is held open without delete sharing, so that nobody can
// rename or remove it (nor put another folder at its name) while it is held, and its
// path keeps naming it; the files inside are reached by that path.
#include "platform/files/held_folder.h"

#include <cerrno>

#include "platform/files/created_file.h"
#include "platform/windows/win32_file.h"

namespace zentrel::platform {

bool HeldFolder::Open(const std::string& path, std::string* error) {
  Close();
  path_ = path.empty() ? "./" : path;
  if (path_.back() != '/' && path_.back() != '\\') path_ += '/';
  std::string name = path_;
  while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  HANDLE folder = ::CreateFileA(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    *error = "the machine folder " + name +
             (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? " does not exist" : " cannot be opened");
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = ::GetFileInformationByHandle(folder, &information);
  if (!known || !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::CloseHandle(folder);
    *error = "the machine folder " + name +
             (known && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                  ? " is a link, which is not followed"
                  : " is not a folder");
    return false;
  }
  descriptor_ = reinterpret_cast<intptr_t>(folder);
  return true;
}

void HeldFolder::Close() {
  Unlock();
  if (descriptor_ >= 0) ::CloseHandle(reinterpret_cast<HANDLE>(descriptor_));
  descriptor_ = -1;
}

// Held without delete sharing, the folder cannot have left its name.
bool HeldFolder::StillAtPath() const { return descriptor_ >= 0; }

ReadResult HeldFolder::ReadFile(const std::string& name, std::string* bytes, size_t maxBytes) const {
  return ReadWholeFile(path_ + name, bytes, maxBytes);
}

ReadResult HeldFolder::ReadRange(const std::string& name, uint64_t offset, uint8_t* dest, size_t length,
                                 uint64_t* fileSize) const {
  return ReadFileRange(path_ + name, offset, dest, length, fileSize);
}

bool HeldFolder::WriteFileAtomically(const std::string& name, std::span<const std::string_view> pieces) const {
  return ::zentrel::platform::WriteFileAtomically(path_ + name, pieces);
}

bool HeldFolder::AppendLine(const std::string& name, const std::string& line) const {
  const int descriptor = OpenRegularFileForWriting(path_ + name, WriteOpen::Append, 0644, nullptr);
  if (descriptor < 0) return false;
  const std::string record = line + "\n";
  const bool ok = ::_write(descriptor, record.data(), static_cast<unsigned>(record.size())) ==
                  static_cast<int>(record.size());
  return ::_close(descriptor) == 0 && ok;
}

bool HeldFolder::TryLock(bool* busy, std::string* error) {
  *busy = false;
  if (descriptor_ < 0) {
    *error = "the machine folder is not open";
    return false;
  }
  return windowsLock_.TryLock(path_, busy, error);
}

void HeldFolder::Unlock() { windowsLock_.Unlock(); }

// Reads are not kept from a write here: on Windows the emulated part is replaced
// atomically and the flashrom back end, the one that needs it, is not built.
bool HeldFolder::LockShared(uint32_t, std::string*) { return true; }

}  // namespace zentrel::platform
