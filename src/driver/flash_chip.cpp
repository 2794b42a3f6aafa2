#include "driver/flash_chip.h"

#include <cstring>

namespace zentrel::driver {

bool ReferenceHolds(const FlashChip& chip, const uint8_t* bytes, uint32_t offset, uint32_t length) {
  const std::span<const uint8_t> reference = chip.Reference();
  if (reference.empty() || offset > reference.size() || length > reference.size() - offset) return false;
  return length == 0 || std::memcmp(reference.data() + offset, bytes, length) == 0;
}

}  // namespace zentrel::driver
