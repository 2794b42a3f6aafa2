// What a write through libflashrom erased and wrote, told from flashrom's own debug
// lines: each erase block it walks is "0xSTART-0xEND:" followed by its marks (S: left
// as it was, E: erased, W: written, R: its bytes outside the layout kept). On a fast
// emulated chip the time of a write says little; these counts say what a real chip
// would spend.
#pragma once

#include <cstdint>
#include <string_view>

namespace zentrel::driver {

struct WriteTally {
  uint32_t blocks = 0;        // erase blocks walked
  uint32_t erasedBlocks = 0;
  uint64_t erasedBytes = 0;
  uint64_t writtenBytes = 0;  // the erase blocks written into (an upper bound of the bytes)

  // Adds the blocks that `text` (a stretch of debug lines) tells of.
  void Add(std::string_view text);
};

}  // namespace zentrel::driver
