// What was served of the ROM, held against the ROM at a write: every block of every
// range a read handed out, whatever the range's length (its blocks are digested two at a
// time, the last alone), and through a reader as against the ROM in memory.
#include "firmware/served_rom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zentrel {
namespace {

constexpr uint32_t kBlock = ServedRom::kBlock;

std::vector<uint8_t> PatternedRom(uint32_t size) {
  std::vector<uint8_t> rom(size);
  uint32_t state = 0x9E3779B9u ^ size;
  for (uint8_t& byte : rom) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return rom;
}

TEST(ServedRomTest, EveryBlockOfAServedRangeIsHeldAgainstTheRom) {
  // Lengths of one block, of a whole pair, of a pair and a lone block, with a short last
  // block, and the largest ROM's 65 blocks.
  const uint32_t lengths[] = {0, 1, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock, 3 * kBlock + 5, 65 * kBlock};
  for (const uint32_t length : lengths) {
    SCOPED_TRACE(length);
    // A range that does not start at the ROM's first byte, and a byte past its end.
    const uint32_t offset = 16;
    std::vector<uint8_t> rom = PatternedRom(offset + 65 * kBlock + 1);
    ServedRom served;
    served.Note(offset, rom.data() + offset, length);
    EXPECT_TRUE(served.StillHeldBy(rom.data(), static_cast<uint32_t>(rom.size())));
    size_t largestRead = 0;
    const auto read = [&](uint32_t at, uint32_t bytes, uint8_t* dest) {
      largestRead = std::max<size_t>(largestRead, bytes);
      std::copy(rom.begin() + at, rom.begin() + at + bytes, dest);
      return true;
    };
    EXPECT_TRUE(served.StillHeldBy(read, static_cast<uint32_t>(rom.size())));
    EXPECT_LE(largestRead, 2 * kBlock) << "no more than two blocks at a time in memory";
    // A byte changed in any block, the first and the last of the range among them, is
    // seen; outside the range it is none of the check's business.
    std::vector<uint32_t> changed;
    for (uint32_t at = 0; at < length; at += kBlock) changed.push_back(offset + at);
    if (length != 0) changed.push_back(offset + length - 1);
    for (const uint32_t at : changed) {
      rom[at] ^= 0x01;
      EXPECT_FALSE(served.StillHeldBy(rom.data(), static_cast<uint32_t>(rom.size()))) << at;
      EXPECT_FALSE(served.StillHeldBy(read, static_cast<uint32_t>(rom.size()))) << at;
      rom[at] ^= 0x01;
    }
    rom[offset + length] ^= 0x01;
    EXPECT_TRUE(served.StillHeldBy(rom.data(), static_cast<uint32_t>(rom.size())));
  }
}

TEST(ServedRomTest, AReaderThatFailsOrARomTooShortHoldsNothing) {
  std::vector<uint8_t> rom = PatternedRom(3 * kBlock);
  ServedRom served;
  served.Note(0, rom.data(), 3 * kBlock);
  const auto failing = [](uint32_t, uint32_t, uint8_t*) { return false; };
  EXPECT_FALSE(served.StillHeldBy(failing, 3 * kBlock));
  EXPECT_FALSE(served.StillHeldBy(rom.data(), 3 * kBlock - 1));
  EXPECT_TRUE(ServedRom().StillHeldBy(failing, 0)) << "nothing served, nothing to hold";
}

}  // namespace
}  // namespace zentrel
