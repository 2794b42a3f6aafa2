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

}  // namespace zentrel::driver
