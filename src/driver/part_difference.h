// Where two images of a flash part differ, told in bytes and in blocks: what a write
// changed, measured, and what a failed one left behind.
#pragma once

#include <cstdint>
#include <optional>

namespace zentrel::driver {

// The blocks a difference is told in: the smallest erase block of the usual SPI chips.
constexpr uint32_t kTallyBlockSize = 0x1000;

struct PartDifference {
  uint64_t bytes = 0;   // bytes that differ
  uint32_t blocks = 0;  // kTallyBlockSize blocks holding one or more of them
  uint32_t first = 0;   // the first and last offsets that differ (bytes != 0 only)
  uint32_t last = 0;
  bool Any() const { return bytes != 0; }
};

// A difference gathered range by range, in rising offsets of the part: a part read back
// a piece at a time is compared without a second copy of it.
class DifferenceTally {
 public:
  // Adds [start, start + length) of the part: actual's bytes (held from its first byte)
  // against expected's (held from its first byte too).
  void Add(const uint8_t* actual, const uint8_t* expected, uint32_t start, uint32_t length);
  const PartDifference& Difference() const { return difference_; }

 private:
  PartDifference difference_;
  std::optional<uint32_t> lastBlock_;  // the last block counted
};

// The difference between a and b over size bytes.
PartDifference DifferenceOf(const uint8_t* a, const uint8_t* b, uint32_t size);

// The difference between actual (size bytes) and what writing written over
// [offset, offset + length) of before should have left: written's bytes there (from
// its first), before's everywhere else.
PartDifference DifferenceFromWrite(const uint8_t* actual, const uint8_t* before, const uint8_t* written,
                                   uint32_t offset, uint32_t length, uint32_t size);

// The number of kTallyBlockSize blocks of a part of size bytes.
inline uint32_t TallyBlocks(uint32_t size) { return (size + kTallyBlockSize - 1) / kTallyBlockSize; }

}  // namespace zentrel::driver
