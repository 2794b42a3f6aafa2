// The tools' reading and writing of whole files: one read of a regular file's size, and
// every refusal (a folder, a missing or unreadable file) as one line naming the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentrel::tools {

// Reads the whole regular file in one read request of its size (repeated only where the
// system hands out less). False with a message for a folder or any other file that is
// not regular, a file that does not open or does not read, or one above `limit` bytes.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
                   uint64_t limit = UINT32_MAX);

// True when the file opens and is a regular file; false with the same messages.
bool IsReadableRegularFile(const std::string& path, std::string* error);

// True when both names lead to the same file (the same device and inode).
bool SameFile(const std::string& first, const std::string& second);

}  // namespace zentrel::tools
