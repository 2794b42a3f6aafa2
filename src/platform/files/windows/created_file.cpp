#include "platform/files/created_file.h"

#include "platform/files/read_only_file.h"
#include "platform/files/refused_file.h"
#include "platform/windows/win32_file.h"

namespace zentrel::platform {

int OpenRegularFileForWriting(const std::string& path, WriteOpen how, mode_t, int* error) {
  const DWORD access = how == WriteOpen::Append ? FILE_APPEND_DATA : GENERIC_READ | GENERIC_WRITE;
  HANDLE file = ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (folder) NoteRefusedFile(path, RefusedKind::Folder);
    if (error) *error = folder ? EISDIR : win32::ErrnoOf(::GetLastError());
    return -1;
  }
  if (!win32::IsRegularFile(file)) {
    ::CloseHandle(file);
    NoteRefusedFile(path, RefusedKind::Device);
    if (error) *error = kNotRegularFile;
    return -1;
  }
  const int descriptor = win32::DescriptorOf(file, how == WriteOpen::Append ? _O_APPEND | _O_BINARY : _O_RDWR | _O_BINARY);
  if (descriptor < 0 && error) *error = EMFILE;
  return descriptor;
}

bool DeleteFileA(const std::string& path) { return ::DeleteFileA(path.c_str()) != FALSE; }

}  // namespace zentrel::platform
