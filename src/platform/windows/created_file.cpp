#include "platform/created_file.h"

#include "platform/windows/win32_file.h"

namespace zentrel::platform {

CreatedFile::~CreatedFile() { Close(); }

bool CreatedFile::Create(const std::string& path, uint32_t* error) {
  Close();
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (error) *error = ::GetLastError();
    return false;
  }
  descriptor_ = win32::FromHandle(file);
  return true;
}

bool CreatedFile::WriteAll(const uint8_t* bytes, size_t length, size_t* written, uint32_t* error) {
  if (descriptor_ == -1) {
    if (error) *error = ERROR_INVALID_HANDLE;
    if (written) *written = 0;
    return false;
  }
  if (win32::WriteAll(win32::AsHandle(descriptor_), bytes, length, written)) return true;
  if (error) *error = ::GetLastError();
  return false;
}

bool CreatedFile::Close(uint32_t* error) {
  if (descriptor_ == -1) return true;
  HANDLE file = win32::AsHandle(descriptor_);
  descriptor_ = -1;
  if (!::CloseHandle(file)) {
    if (error) *error = ::GetLastError();
    return false;
  }
  return true;
}

bool DeleteFileA(const std::string& path) { return ::DeleteFileA(path.c_str()) != FALSE; }

}  // namespace zentrel::platform
