// The flash part a machine description asks for: machine.ini [FLASH] BACKEND=emulated
// (the default: the ROM file of the machine folder) or BACKEND=flashrom (a chip through
// libflashrom, only in builds that found it). Never a real chip by default.
#pragma once

#include <memory>
#include <string>

#include "driver/emulated_chip.h"
#include "driver/flash_chip.h"
#include "driver/flashrom_log.h"
#include "driver/machine.h"

namespace zentrel::driver {

struct BackendOptions {
  EmulatedChip::FileWriter writeFile;  // default: the machine folder replaces the file
  ChipLog log;                         // the part's own error lines
  ChipLog sessions;                    // each use of a chip's programmer, once it ended
};

// Null with a reason when the part cannot be opened (or the back end is unknown or
// not built in).
std::unique_ptr<FlashChip> OpenFlashChip(const EmulatedMachine& machine, BackendOptions options, std::string* error);

// Whether this build can drive chips through libflashrom.
bool FlashromBuiltIn();

}  // namespace zentrel::driver
