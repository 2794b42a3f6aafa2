// What was handed out of the ROM: the SHA-256 of each 64 KiB block of each range a read
// returned (a GetROMData read, a 9x mapping), so that a programming request, made from
// what was read, is held against what the ROM holds when its write begins, a block at a
// time (no copy of the ROM need be in memory for it). A run that read the ROM before
// another program wrote it would otherwise merge from, and date-check against, a ROM
// that is no longer there. The driver keeps one for what it served; the flash service
// one for each client. Defined here whole: the driver module links no library of the
// firmware layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/trust/sha256.h"

namespace zentrel {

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
  void Note(uint32_t offset, const uint8_t* bytes, uint32_t length) {
    // A newer read of a range, or of one covering it, is what the caller holds now.
    const uint64_t end = uint64_t{offset} + length;
    std::erase_if(ranges_, [&](const Range& kept) {
      return kept.offset >= offset && uint64_t{kept.offset} + kept.length <= end;
    });
    if (ranges_.size() == kMostRanges) ranges_.erase(ranges_.begin());
    Range range{offset, length, {}};
    // An empty range still holds one (empty) block. Two blocks are digested at a time:
    // their rounds interleaved take little more than one block's alone.
    const uint32_t blocks = length == 0 ? 1 : (length - 1) / kBlock + 1;
    for (uint32_t i = 0; i < blocks; i += 2) {
      const uint32_t done = i * kBlock;
      const uint32_t first = std::min(kBlock, length - done);
      if (i + 1 == blocks) {
        range.blocks.push_back(platform::Sha256(bytes + done, first));
        break;
      }
      const auto pair = platform::Sha256Pair(bytes + done, first, bytes + done + kBlock,
                                             std::min(kBlock, length - done - kBlock));
      range.blocks.push_back(pair[0]);
      range.blocks.push_back(pair[1]);
    }
    ranges_.push_back(std::move(range));
  }
  // Whether every range handed out still holds its bytes in the ROM (size bytes, read
  // through read under the lock, its first byte at the offset `base` in the ranges'
  // terms); true when nothing was handed out.
  bool StillHeldBy(const RomReader& read, uint32_t size, uint32_t base = 0) const {
    std::vector<uint8_t> block;
    for (const Range& kept : ranges_) {
      if (kept.offset < base) return false;
      const uint32_t offset = kept.offset - base;
      if (offset > size || kept.length > size - offset) return false;
      // Two blocks read and digested at a time, as they were noted.
      for (size_t i = 0; i < kept.blocks.size(); i += 2) {
        const uint32_t done = static_cast<uint32_t>(i) * kBlock;
        const uint32_t length = std::min(kBlock, kept.length - done);
        if (i + 1 == kept.blocks.size()) {
          block.resize(length);
          if (length != 0 && !read(offset + done, length, block.data())) return false;
          if (platform::Sha256(block.data(), length) != kept.blocks[i]) return false;
          break;
        }
        const uint32_t second = std::min(kBlock, kept.length - done - kBlock);
        block.resize(size_t{length} + second);
        if (!read(offset + done, length + second, block.data())) return false;
        const auto pair = platform::Sha256Pair(block.data(), length, block.data() + length, second);
        if (pair[0] != kept.blocks[i] || pair[1] != kept.blocks[i + 1]) return false;
      }
    }
    return true;
  }
  // The same against the whole ROM in memory.
  bool StillHeldBy(const uint8_t* rom, uint32_t size, uint32_t base = 0) const {
    const auto read = [rom](uint32_t offset, uint32_t length, uint8_t* dest) {
      std::memcpy(dest, rom + offset, length);
      return true;
    };
    return StillHeldBy(read, size, base);
  }
  bool Empty() const { return ranges_.empty(); }

 private:
  struct Range {
    uint32_t offset = 0;
    uint32_t length = 0;
    std::vector<platform::Sha256Digest> blocks;  // one per kBlock bytes from offset
  };
  std::vector<Range> ranges_;  // oldest first
};

}  // namespace zentrel
