// The tools' inputs, read through the platform's file layer (opened without blocking,
// regular files only, links followed as the user named them), every refusal (a folder,
// a missing or unreadable file, one too large) as one line naming the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/files/mapped_file.h"

namespace zentrel::tools {

// Reads the whole regular file. False with a message for a folder or any other file
// that is not regular, a file that does not open or does not read, or one above
// `limit` bytes.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
                   uint64_t limit = UINT32_MAX);

// A whole regular file's bytes, mapped where the system can (platform::MappedFile):
// the bytes may be changed in place, the file is never written.
class MappedFile {
 public:
  // As ReadWholeFile, with the same refusals and messages.
  bool Open(const std::string& path, std::string* error, uint64_t limit = UINT32_MAX);
  std::span<uint8_t> Bytes() { return file_.Bytes(); }

 private:
  platform::MappedFile file_;
};

// True when the file opens and is a regular file; false with the same messages.
bool IsReadableRegularFile(const std::string& path, std::string* error);

using platform::SameFile;

}  // namespace zentrel::tools
