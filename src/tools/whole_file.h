// The tools' reading and writing of whole files: one read of a regular file's size, and
// every refusal (a folder, a missing or unreadable file) as one line naming the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zentrel::tools {

// Reads the whole regular file in one read request of its size (repeated only where the
// system hands out less). False with a message for a folder or any other file that is
// not regular, a file that does not open or does not read, or one above `limit` bytes.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
                   uint64_t limit = UINT32_MAX);

// A whole regular file's bytes, mapped where the system can: no buffer is filled and
// nothing copied before the bytes are looked at. The bytes may be changed in place; the
// changes stay in this process, the file is never written.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // As ReadWholeFile, with the same refusals and messages.
  bool Open(const std::string& path, std::string* error, uint64_t limit = UINT32_MAX);
  std::span<uint8_t> Bytes() { return {data_, size_}; }

 private:
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  std::vector<uint8_t> read_;  // where the file could not be mapped
};

// True when the file opens and is a regular file; false with the same messages.
bool IsReadableRegularFile(const std::string& path, std::string* error);

// True when both names lead to the same file (the same device and inode).
bool SameFile(const std::string& first, const std::string& second);

}  // namespace zentrel::tools
