#include "driver/part_difference.h"

#include <algorithm>
#include <cstring>

namespace zentrel::driver {

void DifferenceTally::Add(const uint8_t* actual, const uint8_t* expected, uint32_t start, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    // Pieces never cross a tally block.
    const uint32_t at = start + done;
    const uint32_t piece = std::min(length - done, kTallyBlockSize - at % kTallyBlockSize);
    const uint8_t* got = actual + done;
    const uint8_t* want = expected + done;
    if (std::memcmp(got, want, piece) != 0) {
      for (uint32_t i = 0; i < piece; ++i) {
        if (got[i] == want[i]) continue;
        if (!difference_.Any()) difference_.first = at + i;
        difference_.last = at + i;
        ++difference_.bytes;
      }
      const uint32_t block = at / kTallyBlockSize;
      if (lastBlock_ != block) ++difference_.blocks;
      lastBlock_ = block;
    }
    done += piece;
  }
}

PartDifference DifferenceOf(const uint8_t* a, const uint8_t* b, uint32_t size) {
  DifferenceTally tally;
  tally.Add(a, b, 0, size);
  return tally.Difference();
}

PartDifference DifferenceFromWrite(const uint8_t* actual, const uint8_t* before, const uint8_t* written,
                                   uint32_t offset, uint32_t length, uint32_t size) {
  DifferenceTally tally;
  const uint32_t end = offset + length;
  tally.Add(actual, before, 0, offset);
  tally.Add(actual + offset, written, offset, length);
  tally.Add(actual + end, before + end, end, size - end);
  return tally.Difference();
}

}  // namespace zentrel::driver
