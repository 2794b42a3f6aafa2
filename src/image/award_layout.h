// The Award layout: a "T!ID" identification block of consecutive texts and a "Z!DA"
// data-area table whose entries hold addresses in the processor's address space.
#pragma once

#include "records/bios_image.h"

namespace zentrel {

// Parses record as an Award-layout image; sets its fields and the RunStatus found bits.
void ParseAwardLayout(BiosImage& record);

}  // namespace zentrel
