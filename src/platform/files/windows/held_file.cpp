// The Windows side: the file is held open without delete sharing, so that it cannot be
// renamed, removed or replaced while held; its path keeps naming it and is what other
// libraries are given.
#include "platform/files/held_file.h"

#include "platform/windows/win32_file.h"

namespace zentrel::platform {

bool HeldFile::Open(const HeldFolder& folder, const std::string& path, std::string* error) {
  Close();
  const bool absolute = path.size() > 1 && (path[1] == ':' || path.front() == '/' || path.front() == '\\');
  path_ = absolute ? path : folder.Path() + path;
  HANDLE file = ::CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "the chip image " + path_ + " does not exist or cannot be opened";
    return false;
  }
  if (!win32::IsRegularFile(file)) {
    ::CloseHandle(file);
    *error = "the chip image " + path_ + " is no regular file";
    return false;
  }
  descriptor_ = reinterpret_cast<intptr_t>(file);
  return true;
}

void HeldFile::Close() {
  Unlock();
  if (descriptor_ >= 0) ::CloseHandle(reinterpret_cast<HANDLE>(descriptor_));
  descriptor_ = -1;
}

std::string HeldFile::AccessPath() const { return path_; }

bool HeldFile::StillAtPath() const { return descriptor_ >= 0; }

bool HeldFile::Size(uint64_t* size) const {
  LARGE_INTEGER length{};
  if (descriptor_ < 0 || !::GetFileSizeEx(reinterpret_cast<HANDLE>(descriptor_), &length)) return false;
  *size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

bool HeldFile::TryLock(bool* busy, std::string* error) {
  *busy = false;
  if (descriptor_ < 0) {
    *error = "the chip image is not open";
    return false;
  }
  return windowsLock_.TryLock(path_, busy, error);
}

void HeldFile::Unlock() { windowsLock_.Unlock(); }

// Reads are not kept from a write here: on Windows the emulated part is replaced
// atomically and the flashrom back end, the one that needs it, is not built.
bool HeldFile::LockShared(uint32_t, std::string*) { return true; }

}  // namespace zentrel::platform
