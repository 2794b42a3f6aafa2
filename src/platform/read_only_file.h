// Files opened for reading only: our counterpart of CreateFileA with GENERIC_READ,
// FILE_SHARE_READ and OPEN_EXISTING, followed by ReadFile and CloseHandle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zentrel::platform {

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens an existing regular file without blocking, its name looked up as Windows
  // does (without regard to case where it does not exist as written); false with the
  // system error code (errno) when it does not exist or cannot be opened, ENOTUNIQ for
  // a name that several files match in other cases, EISDIR for a folder and EINVAL for
  // a FIFO, a device or a socket. Other readers are not shut out.
  bool Open(const std::string& path, uint32_t* error);
  // One read request from the current position: up to capacity bytes, fewer only at the
  // end of the file. False with the system error code when reading fails.
  bool Read(uint8_t* bytes, size_t capacity, size_t* bytesRead, uint32_t* error);
  void Close();
  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

}  // namespace zentrel::platform
