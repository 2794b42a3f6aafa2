// What tells one version of a file from the next without reading it: its device and
// inode (a file renamed over it is another), size and modification time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zentrel::platform {

struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// Nullopt when the path does not name a regular file.
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace zentrel::platform
