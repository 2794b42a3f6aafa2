// Putting a flash part back to bytes it held: only what differs is written, through
// the part's own back end, and the part is read back to see that it took.
#pragma once

#include <cstdint>
#include <string>

#include "driver/flash_chip.h"
#include "driver/part_difference.h"

namespace zentrel::driver {

// Writes wanted (PartSize() bytes) over the held part, which holds current; current
// then holds what the part reads back. Returns where the part still differs from
// wanted (nothing when it took; all of it when it could not be read back), with the
// back end's reason in *error.
PartDifference WriteBack(FlashChip& chip, const uint8_t* wanted, uint8_t* current, std::string* error);

// A backup written back over the part, by a request of its own: the whole part (a
// backup of its size) or the BIOS region (a backup of the region's size).
struct RestoreOutcome {
  bool refused = false;  // not a backup of the part or the region
  bool busy = false;     // another holder has the part: nothing was touched
  bool read = true;      // false: the part could not be read before writing
  PartDifference differed;  // where the part differed from the backup before
  PartDifference left;     // where the part still differs from the backup
  std::string error;
};

// Takes the part's lock and holds the part for the whole restore.
RestoreOutcome RestorePart(FlashChip& chip, const uint8_t* backup, uint32_t length);

}  // namespace zentrel::driver
