// The few Win32 file steps the Windows side of the file units shares. Windows only;
// included after the unit's own header, before nothing else of ours.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <string>

#include <windows.h>

namespace zentrel::platform::win32 {

// The C runtime's error number for a failed system call, as the Linux side reports.
inline int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// Opens for reading with every share mode, so that a file another program holds open
// can still be read, as the profile calls read it.
inline HANDLE OpenForReading(const std::string& path) {
  return ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Only a regular file (no folder, device or pipe) is read or written as a file.
inline bool IsRegularFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &information) &&
         !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool IsFolder(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  return ::GetFileInformationByHandle(file, &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool WriteAll(HANDLE file, const void* bytes, size_t length, size_t* written) {
  size_t done = 0;
  while (done < length) {
    const DWORD chunk = static_cast<DWORD>(length - done > 0x40000000 ? 0x40000000 : length - done);
    DWORD wrote = 0;
    if (!::WriteFile(file, static_cast<const uint8_t*>(bytes) + done, chunk, &wrote, nullptr) || wrote == 0) {
      if (written) *written = done;
      return false;
    }
    done += wrote;
  }
  if (written) *written = done;
  return true;
}

// A C runtime descriptor that owns the handle: closing it closes the handle.
inline int DescriptorOf(HANDLE file, int flags) {
  const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), flags);
  if (descriptor < 0) ::CloseHandle(file);
  return descriptor;
}

inline HANDLE HandleOf(intptr_t descriptor) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(static_cast<int>(descriptor)));
}

}  // namespace zentrel::platform::win32
