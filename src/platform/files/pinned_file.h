// A file inside a held folder, opened for reading and kept: it reads the bytes of the
// file that stood at the name when it was opened, whatever replaces the name since. A
// file replaced atomically (a new file renamed over it) keeps its old bytes for this
// opening until it is closed, so that they need not be copied into memory to be kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/held_folder.h"

namespace zentrel::platform {

class PinnedFile {
 public:
  PinnedFile() = default;
  ~PinnedFile() { Close(); }
  PinnedFile(const PinnedFile&) = delete;
  PinnedFile& operator=(const PinnedFile&) = delete;

  // The regular file name inside folder (no link followed). False when it cannot be
  // opened, and on Windows, where a file that is open cannot be replaced by another.
  bool Open(const HeldFolder& folder, const std::string& name);
  void Close();
  bool IsOpen() const { return descriptor_ >= 0; }
  // The file's size; false when the system cannot say.
  bool Size(uint64_t* size) const;
  // [offset, offset + length) into dest; false unless all of it was read.
  bool ReadRange(uint64_t offset, uint8_t* dest, size_t length) const;

 private:
  intptr_t descriptor_ = -1;
};

}  // namespace zentrel::platform
