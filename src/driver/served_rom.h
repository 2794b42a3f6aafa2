// What the driver handed out of the ROM: the SHA-256 of each range a read returned (a
// GetROMData read, a 9x mapping), so that a programming request, made from what was
// read, is held against what the ROM holds when its write begins. A run that read the
// ROM before another program wrote it would otherwise merge from, and date-check
// against, a ROM that is no longer there.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/trust/sha256.h"

namespace zentrel::driver {

class ServedRom {
 public:
  // The ranges kept at most; past them the oldest is forgotten (an honest run reads a
  // handful, and nothing a caller sends grows the driver without bound).
  static constexpr size_t kMostRanges = 16;

  // bytes were handed out as the ROM's [offset, offset + length).
  void Note(uint32_t offset, const uint8_t* bytes, uint32_t length);
  // Whether every range handed out still holds its bytes in rom (the whole ROM, size
  // bytes, as read under the lock); true when nothing was handed out.
  bool StillHeldBy(const uint8_t* rom, uint32_t size) const;
  bool Empty() const { return ranges_.empty(); }

 private:
  struct Range {
    uint32_t offset = 0;
    uint32_t length = 0;
    platform::Sha256Digest digest{};
  };
  std::vector<Range> ranges_;  // oldest first
};

}  // namespace zentrel::driver
