// A whole regular file's bytes, mapped where the system can, for a file a user names to
// be looked at once (an image of many megabytes): no buffer is filled and nothing
// copied before the bytes are looked at. The mapping is private: the bytes may be
// changed in place, the changes stay in this process and the file is never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zentrel::platform {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { Release(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Opens the file as OpenRegularFileForReading does, following links (the user named
  // it); false with the system error code (EISDIR for a folder, kNotRegularFile for a
  // FIFO or a device, EFBIG when it is larger than limit). *size gets the file's size
  // whenever it opens.
  bool Open(const std::string& path, uint64_t limit, int* error, uint64_t* size);
  std::span<uint8_t> Bytes() { return {data_, size_}; }

 private:
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  std::vector<uint8_t> read_;  // where the file is read instead of mapped
};

// True when both names lead to one file (on Linux the same device and inode).
bool SameFile(const std::string& first, const std::string& second);

}  // namespace zentrel::platform
