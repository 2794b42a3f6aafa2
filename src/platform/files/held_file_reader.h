// Ranges of one file read again and again (the emulated ROM, read back a piece per
// request): the file is opened once and held, and opened again only when its name no
// longer names it (replaced, renamed away, removed, its folder swapped). While it is
// held its inode cannot be given to another file, so the same file at the name is it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/files/atomic_file.h"

namespace zentrel::platform {

class HeldFileReader {
 public:
  explicit HeldFileReader(std::string path) : path_(std::move(path)) {}
  ~HeldFileReader() { Release(); }
  HeldFileReader(const HeldFileReader&) = delete;
  HeldFileReader& operator=(const HeldFileReader&) = delete;

  // As ReadFileRange of the path: [offset, offset + length) into dest, *fileSize the
  // file's size now (length 0 asks for the size alone).
  ReadResult ReadRange(uint64_t offset, uint8_t* dest, size_t length, uint64_t* fileSize);
  // Lets go of the file; the next read opens it again.
  void Release();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  intptr_t descriptor_ = -1;
};

}  // namespace zentrel::platform
