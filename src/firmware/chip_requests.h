// The requests on the whole flash part, which need nothing of what the part holds: its
// description (size, where the BIOS region lies in it, its name), a read of any of its
// bytes, and the writing back of a backup, verified by the driver. NT family only.
#pragma once

#include <cstdint>
#include <string>

#include "firmware/program_request.h"

namespace zentrel {

struct ChipDescription {
  uint32_t partSize = 0;     // the whole chip (the ROM itself on the emulated back end)
  uint32_t regionStart = 0;  // where the BIOS region starts in it
  uint32_t regionSize = 0;
  std::string name;          // the chip's vendor and name; empty when the back end has none
};

// False when the device is not open, the driver knows no such request, or it has no part.
bool DescribeChip(ChipDescription* description);

// [offset, offset + length) of the whole part into destination, which must lie in a
// buffer lent to the driver.
bool ReadChip(uint32_t offset, uint32_t length, uint8_t* destination);

enum class RestoreResult { Restored, Refused, Unchanged, Damaged };

// Writes bytes (the region's or the whole part's size, in a buffer lent to the driver)
// back over the part; Damaged sets where (part offsets) it still differs.
RestoreResult RestoreChip(const uint8_t* bytes, uint32_t length, PartAfterFailure* damage);

}  // namespace zentrel
