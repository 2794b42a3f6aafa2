// The few Win32 file steps the Windows side of the file units share. Windows only;
// included after the unit's own header, before nothing else of ours.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

namespace zentrel::platform::win32 {

inline HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
inline intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

// Opens for reading with every share mode, so that a file another program holds open
// can still be read, as the profile calls read it.
inline HANDLE OpenForReading(const std::string& path) {
  return ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Only a regular file (no folder, device or pipe) is read as a file.
inline bool IsRegularFile(HANDLE file) { return ::GetFileType(file) == FILE_TYPE_DISK; }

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

}  // namespace zentrel::platform::win32
