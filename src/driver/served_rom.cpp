#include "driver/served_rom.h"

#include <algorithm>

namespace zentrel::driver {

void ServedRom::Note(uint32_t offset, const uint8_t* bytes, uint32_t length) {
  // A newer read of a range, or of one covering it, is what the caller holds now.
  const uint64_t end = uint64_t{offset} + length;
  std::erase_if(ranges_, [&](const Range& kept) {
    return kept.offset >= offset && uint64_t{kept.offset} + kept.length <= end;
  });
  if (ranges_.size() == kMostRanges) ranges_.erase(ranges_.begin());
  ranges_.push_back(Range{offset, length, platform::Sha256(bytes, length)});
}

bool ServedRom::StillHeldBy(const uint8_t* rom, uint32_t size) const {
  return std::all_of(ranges_.begin(), ranges_.end(), [&](const Range& kept) {
    if (kept.offset > size || kept.length > size - kept.offset) return false;
    return platform::Sha256(rom + kept.offset, kept.length) == kept.digest;
  });
}

}  // namespace zentrel::driver
