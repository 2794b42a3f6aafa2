// The Corvane layout: a "T!F0" signature block that holds the identification data and a
// "T!MI" module index, and data areas marked by tags at 16-byte positions.
#pragma once

#include "records/bios_image.h"

namespace zentrel {

// Parses record as a Corvane-layout image; sets its fields and the RunStatus found bits.
void ParseCorvaneLayout(BiosImage& record);

}  // namespace zentrel
