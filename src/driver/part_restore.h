// Reading a flash part back after a write and putting it back to bytes it held: the part
// is compared a piece at a time (no second copy of it is held), only what differs is
// written, through the part's own back end, and the part is read back to see that it took.
#pragma once

#include <cstdint>
#include <string>

#include "driver/flash_chip.h"
#include "driver/part_difference.h"
#include "driver/part_image.h"

namespace zentrel::driver {

// The part as read back after a write of bytes over [offset, offset + length): where it
// differs from what the write should have left (before's bytes elsewhere, bytes there),
// and where from before (what the write changed).
struct PartReadBack {
  PartDifference unexpected;
  PartDifference changed;
};

// False with the back end's reason when the part could not be read.
bool ReadPartBack(FlashChip& chip, const PartImage& before, const uint8_t* bytes, uint32_t offset, uint32_t length,
                  PartReadBack* readBack, std::string* error);

// The whole part wanted back (what it held before a failed write) over the held part,
// which may now hold anything: the back end finds what differs and rewrites only that. Returns where the part still differs from wanted (nothing when it
// took; all of it when it could not be read back), with the back end's reason in *error.
PartDifference WriteBack(FlashChip& chip, const PartImage& wanted, std::string* error);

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
