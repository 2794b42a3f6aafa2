// The 34 positions of an image block's option string, what each one does, and the
// string zentrel-combine writes when it is given none.
#pragma once

#include <string>
#include <vector>

#include "records/bios_image.h"

namespace zentrel::tools {

struct OptionPosition {
  int first;          // the position, or the first of a run (31 to 33)
  int last;
  const char* field;  // the run option it sets, or "(none)"
  const char* effect; // what '1' there does
};

// Every position from 0 to 33, in order.
const std::vector<OptionPosition>& OptionPositions();

// The safe string for an image of the layout: verify size, model ID, release date and
// (where the layout checks one) the checksum; keep the DMI data and the boot block; a
// Phoenix image also runs its own flash module (its ROM's parse finds none).
std::string DefaultOptionString(layout::Kind kind);

// "keepDmiData, keepBootBlock, verifyReleaseDate, ..." for the positions that are on
// (positions 31 to 33 as the model ID they carry, when position 30 is on).
std::string DecodedOptions(const std::string& optionString);

}  // namespace zentrel::tools
