// Finds the tags of a BIOS image and fills its record: identification, flash module and
// data areas, by the layout the record's flags name.
#pragma once

#include "records/bios_image.h"

namespace zentrel {

// Chooses the parser by record.flags (0x08 Award, else 0x10 Phoenix, else Corvane) and
// runs it on the record. Always 1.
//
// Every parse starts from cleared area fields (and, for the Phoenix layout, cleared
// RomInfo table areas); the RunStatus found bits collect across parses. A position,
// address or length from the image that points outside [data, data + size) leaves its
// field not found: pointer 0, length 0, text empty, number 0, and no found bit. Texts
// longer than their fields are cut. serialNumber is only set when its text is
// terminated inside the bytes, so it can be read as a C text.
int ParseBiosImage(BiosImage& record);

}  // namespace zentrel
