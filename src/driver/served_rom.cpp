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
  Range range{offset, length, {}};
  // An empty range still holds one (empty) block.
  const uint32_t blocks = length == 0 ? 1 : (length - 1) / kBlock + 1;
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint32_t done = i * kBlock;
    range.blocks.push_back(platform::Sha256(bytes + done, std::min(kBlock, length - done)));
  }
  ranges_.push_back(std::move(range));
}

bool ServedRom::StillHeldBy(const RomReader& read, uint32_t size) const {
  std::vector<uint8_t> block;
  for (const Range& kept : ranges_) {
    if (kept.offset > size || kept.length > size - kept.offset) return false;
    for (size_t i = 0; i < kept.blocks.size(); ++i) {
      const uint32_t done = static_cast<uint32_t>(i) * kBlock;
      const uint32_t length = std::min(kBlock, kept.length - done);
      block.resize(length);
      if (length != 0 && !read(kept.offset + done, length, block.data())) return false;
      if (platform::Sha256(block.data(), length) != kept.blocks[i]) return false;
    }
  }
  return true;
}

}  // namespace zentrel::driver
