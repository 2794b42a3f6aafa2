// The Phoenix layout: "DEVEL" and "BCPSYS" markers anywhere in the image for the model ID
// and the dates, and, once an image has been loaded, "T!FR", "T!ID" and a "Z!DA" table
// at 16-byte positions. The table's areas are set in the parsed record and, at the same
// addresses, in RomInfo.
#pragma once

#include "records/bios_image.h"

namespace zentrel {

// Parses record as a Phoenix-layout image; sets its fields, RomInfo's table areas and
// the RunStatus found bits.
void ParsePhoenixLayout(BiosImage& record);

}  // namespace zentrel
