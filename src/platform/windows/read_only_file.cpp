/*
 * Opens regular files for reading and reads them through a C runtime descriptor. ReadOnlyFile
 * keeps that descriptor in descriptor_, negative when closed; Open closes an earlier file first,
 * and the destructor closes the last one. Errors are reported as errno values, or as
 * kNotRegularFile for a device.
 */
#include "platform/read_only_file.h"

#include "platform/case_insensitive_path.h"
#include "platform/refused_file.h"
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

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const std::string& path, uint32_t* error) {
  Close();
  int code = 0;
  const int descriptor = OpenRegularFileForReading(path, FinalLink::Follow, &code);
  if (descriptor < 0) {
    if (error) *error = static_cast<uint32_t>(code);
    return false;
  }
  descriptor_ = descriptor;
  return true;
}

bool ReadOnlyFile::Read(uint8_t* bytes, size_t capacity, size_t* bytesRead, uint32_t* error) {
  size_t total = 0;
  if (bytesRead) *bytesRead = 0;
  if (descriptor_ < 0) {
    if (error) *error = EBADF;
    return false;
  }
  HANDLE file = win32::HandleOf(descriptor_);
  while (total < capacity) {
    // ReadFile counts in a 32-bit DWORD, so a large read goes in pieces of at most 1 GiB: 2.5 GiB
    // takes 1, 1 and 0.5 when each is filled.
    const DWORD chunk = static_cast<DWORD>(capacity - total > 0x40000000 ? 0x40000000 : capacity - total);
    DWORD got = 0;
    if (!::ReadFile(file, bytes + total, chunk, &got, nullptr)) {
      if (error) *error = static_cast<uint32_t>(win32::ErrnoOf(::GetLastError()));
      // After an error *bytesRead stays 0, though earlier pieces may have reached the buffer.
      return false;
    }
    // End of file: a short read is a success, with *bytesRead below capacity.
    if (got == 0) break;
    total += got;
  }
  if (bytesRead) *bytesRead = total;
  return true;
}

void ReadOnlyFile::Close() {
  if (descriptor_ >= 0) {
    ::_close(static_cast<int>(descriptor_));
    // Marks the file closed, so that a second Close does nothing.
    descriptor_ = -1;
  }
}

}  // namespace zentrel::platform
