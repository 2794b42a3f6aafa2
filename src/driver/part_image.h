// The part as it was at one moment (PartImage): what a programming request compares
// the part with after its write, and puts back after a failed one. Kept in memory, or
// where the back end can, outside it (the emulated ROM file that stood then, held open
// while a new one replaces it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/flash_chip.h"

namespace zentrel::driver {

// The part as it is now: kept by the back end where it can (FlashChip::PinPart), else
// read whole into memory. Null with a reason when it cannot be read.
std::unique_ptr<PartImage> KeepPart(FlashChip& chip, std::string* error);

}  // namespace zentrel::driver
