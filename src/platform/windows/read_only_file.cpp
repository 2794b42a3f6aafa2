#include "platform/read_only_file.h"

#include "platform/windows/win32_file.h"

namespace zentrel::platform {

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const std::string& path, uint32_t* error) {
  Close();
  HANDLE file = win32::OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) {
    if (error) *error = ::GetLastError();
    return false;
  }
  if (!win32::IsRegularFile(file)) {
    ::CloseHandle(file);
    if (error) *error = ERROR_ACCESS_DENIED;
    return false;
  }
  descriptor_ = win32::FromHandle(file);
  return true;
}

bool ReadOnlyFile::Read(uint8_t* bytes, size_t capacity, size_t* bytesRead, uint32_t* error) {
  size_t total = 0;
  if (bytesRead) *bytesRead = 0;
  if (descriptor_ == -1) {
    if (error) *error = ERROR_INVALID_HANDLE;
    return false;
  }
  while (total < capacity) {
    const DWORD chunk = static_cast<DWORD>(capacity - total > 0x40000000 ? 0x40000000 : capacity - total);
    DWORD got = 0;
    if (!::ReadFile(win32::AsHandle(descriptor_), bytes + total, chunk, &got, nullptr)) {
      if (error) *error = ::GetLastError();
      return false;
    }
    if (got == 0) break;
    total += got;
  }
  if (bytesRead) *bytesRead = total;
  return true;
}

void ReadOnlyFile::Close() {
  if (descriptor_ != -1) {
    ::CloseHandle(win32::AsHandle(descriptor_));
    descriptor_ = -1;
  }
}

}  // namespace zentrel::platform
