// Files created for writing: our counterpart of CreateFileA with GENERIC_READ |
// GENERIC_WRITE, FILE_SHARE_READ and CREATE_ALWAYS, followed by WriteFile,
// CloseHandle and DeleteFileA. For small files whose writer must tell "could not
// create" from "could not write" (the zset export).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zentrel::platform {

class CreatedFile {
 public:
  CreatedFile() = default;
  ~CreatedFile();
  CreatedFile(const CreatedFile&) = delete;
  CreatedFile& operator=(const CreatedFile&) = delete;

  // Creates the file, or empties an existing one; names are looked up as Windows does
  // (an existing file or folder in another case is the one used). The folder is not
  // created. False with the system error code (errno) when the file cannot be opened,
  // ENOTUNIQ when several files match the name in other cases.
  bool Create(const std::string& path, uint32_t* error);
  // Writes all bytes at the current position, taking short writes in turn. False with
  // the system error code as soon as a write fails; *written holds what went out.
  bool WriteAll(const uint8_t* bytes, size_t length, size_t* written, uint32_t* error);
  // False when the system reports that the data could not be kept.
  bool Close(uint32_t* error = nullptr);
  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

// Removes a file, its name looked up as Create does (a link is removed, not what it
// names). False when nothing was removed.
bool DeleteFileA(const std::string& path);

}  // namespace zentrel::platform
