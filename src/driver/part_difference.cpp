#include "driver/part_difference.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace zentrel::driver {
namespace {

// The difference gathered range by range, in rising offsets.
struct Gathered {
  PartDifference difference;
  std::optional<uint32_t> lastBlock;  // the last block counted

  // Adds [start, start + length) of the part, actual's bytes against expected's
  // (expected holding them from its first byte).
  void Add(const uint8_t* actual, const uint8_t* expected, uint32_t start, uint32_t length) {
    uint32_t done = 0;
    while (done < length) {
      // Pieces never cross a tally block.
      const uint32_t at = start + done;
      const uint32_t piece = std::min(length - done, kTallyBlockSize - at % kTallyBlockSize);
      const uint8_t* got = actual + at;
      const uint8_t* want = expected + done;
      if (std::memcmp(got, want, piece) != 0) {
        for (uint32_t i = 0; i < piece; ++i) {
          if (got[i] == want[i]) continue;
          if (!difference.Any()) difference.first = at + i;
          difference.last = at + i;
          ++difference.bytes;
        }
        const uint32_t block = at / kTallyBlockSize;
        if (lastBlock != block) ++difference.blocks;
        lastBlock = block;
      }
      done += piece;
    }
  }
};

}  // namespace

PartDifference DifferenceOf(const uint8_t* a, const uint8_t* b, uint32_t size) {
  Gathered gathered;
  gathered.Add(a, b, 0, size);
  return gathered.difference;
}

PartDifference DifferenceFromWrite(const uint8_t* actual, const uint8_t* before, const uint8_t* written,
                                   uint32_t offset, uint32_t length, uint32_t size) {
  Gathered gathered;
  const uint32_t end = offset + length;
  gathered.Add(actual, before, 0, offset);
  gathered.Add(actual, written, offset, length);
  gathered.Add(actual, before + end, end, size - end);
  return gathered.difference;
}

}  // namespace zentrel::driver
