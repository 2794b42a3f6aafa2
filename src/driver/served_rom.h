// What the driver handed out of the ROM: the SHA-256 of each 64 KiB block of each range
// a read returned (a GetROMData read, a 9x mapping), so that a programming request,
// made from what was read, is held against what the ROM holds when its write begins,
// a block at a time (no copy of the ROM need be in memory for it). A run that read the
// ROM before another program wrote it would otherwise merge from, and date-check
// against, a ROM that is no longer there.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/trust/sha256.h"

namespace zentrel::driver {

class ServedRom {
 public:
  // The ranges kept at most; past them the oldest is forgotten (an honest run reads a
  // handful, and nothing a caller sends grows the driver without bound).
  static constexpr size_t kMostRanges = 16;
  // The blocks a range is held in, from its first byte.
  static constexpr uint32_t kBlock = 0x10000;

  // Reads [offset, offset + length) of the ROM as it is now into dest.
  using RomReader = std::function<bool(uint32_t offset, uint32_t length, uint8_t* dest)>;

  // bytes were handed out as the ROM's [offset, offset + length).
  void Note(uint32_t offset, const uint8_t* bytes, uint32_t length);
  // Whether every range handed out still holds its bytes in the ROM (size bytes, read
  // through read under the lock); true when nothing was handed out.
  bool StillHeldBy(const RomReader& read, uint32_t size) const;
  bool Empty() const { return ranges_.empty(); }

 private:
  struct Range {
    uint32_t offset = 0;
    uint32_t length = 0;
    std::vector<platform::Sha256Digest> blocks;
  };
  std::vector<Range> ranges_;  // oldest first
};

}  // namespace zentrel::driver
