// What was handed out of the ROM: the SHA-256 of each range a read returned (a
// GetROMData read, a 9x mapping), so that a programming request, made from what was
// read, is held against what the ROM holds when its write begins. A run that read the
// ROM before another program wrote it would otherwise merge from, and date-check
// against, a ROM that is no longer there. The driver keeps one for what it served; the
// flash service one for each client. Defined here whole: the driver module links no
// library of the firmware layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/trust/sha256.h"

namespace zentrel {

class ServedRom {
 public:
  // The ranges kept at most; past them the oldest is forgotten (an honest run reads a
  // handful, and nothing a caller sends grows the driver without bound).
  static constexpr size_t kMostRanges = 16;

  // bytes were handed out as the ROM's [offset, offset + length).
  void Note(uint32_t offset, const uint8_t* bytes, uint32_t length) {
    // A newer read of a range, or of one covering it, is what the caller holds now.
    const uint64_t end = uint64_t{offset} + length;
    std::erase_if(ranges_, [&](const Range& kept) {
      return kept.offset >= offset && uint64_t{kept.offset} + kept.length <= end;
    });
    if (ranges_.size() == kMostRanges) ranges_.erase(ranges_.begin());
    ranges_.push_back(Range{offset, length, platform::Sha256(bytes, length)});
  }
  // Whether every range handed out still holds its bytes in rom (the whole ROM, size
  // bytes, as read under the lock, whose first byte has the offset `base` in the
  // ranges' terms); true when nothing was handed out.
  bool StillHeldBy(const uint8_t* rom, uint32_t size, uint32_t base = 0) const {
    return std::all_of(ranges_.begin(), ranges_.end(), [&](const Range& kept) {
      if (kept.offset < base) return false;
      const uint32_t offset = kept.offset - base;
      if (offset > size || kept.length > size - offset) return false;
      return platform::Sha256(rom + offset, kept.length) == kept.digest;
    });
  }
  bool Empty() const { return ranges_.empty(); }

 private:
  struct Range {
    uint32_t offset = 0;
    uint32_t length = 0;
    platform::Sha256Digest digest{};
  };
  std::vector<Range> ranges_;  // oldest first
};

}  // namespace zentrel
