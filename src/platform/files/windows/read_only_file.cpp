#include "platform/files/read_only_file.h"

#include "platform/files/read_only_descriptor.h"
#include "platform/files/refused_file.h"
#include "platform/windows/win32_file.h"

namespace zentrel::platform {

// Windows opens a file without waiting and has no links in the way of a name here.
int OpenRegularFileForReading(const std::string& path, FinalLink, int* error) {
  HANDLE file = win32::OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) {
    if (error) *error = win32::ErrnoOf(::GetLastError());
    return -1;
  }
  if (!win32::IsRegularFile(file)) {
    const bool folder = win32::IsFolder(file);
    ::CloseHandle(file);
    NoteRefusedFile(path, folder ? RefusedKind::Folder : RefusedKind::Device);
    if (error) *error = folder ? EISDIR : kNotRegularFile;
    return -1;
  }
  const int descriptor = win32::DescriptorOf(file, _O_RDONLY | _O_BINARY);
  if (descriptor < 0 && error) *error = EMFILE;
  return descriptor;
}

bool ReadSome(intptr_t descriptor, uint8_t* bytes, size_t length, size_t* got, uint32_t* error) {
  DWORD read = 0;
  const DWORD chunk = static_cast<DWORD>(length > 0x40000000 ? 0x40000000 : length);
  if (!::ReadFile(win32::HandleOf(descriptor), bytes, chunk, &read, nullptr)) {
    if (error) *error = static_cast<uint32_t>(win32::ErrnoOf(::GetLastError()));
    return false;
  }
  *got = read;
  return true;
}

bool SeekDescriptor(intptr_t descriptor, uint64_t offset, uint32_t* error) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (offset > static_cast<uint64_t>(INT64_MAX) ||
      !::SetFilePointerEx(win32::HandleOf(descriptor), position, nullptr, FILE_BEGIN)) {
    if (error) *error = static_cast<uint32_t>(win32::ErrnoOf(::GetLastError()));
    return false;
  }
  return true;
}

bool DescriptorSize(intptr_t descriptor, uint64_t* size) {
  LARGE_INTEGER length{};
  if (!::GetFileSizeEx(win32::HandleOf(descriptor), &length) || length.QuadPart < 0) return false;
  *size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

void CloseDescriptor(intptr_t descriptor) { ::_close(static_cast<int>(descriptor)); }

}  // namespace zentrel::platform
