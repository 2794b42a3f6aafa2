// What every parse must leave in a record, whatever bytes it was given: each area,
// the flash module tag and the serial number text inside the record's own bytes, each
// text field terminated within its room.
#pragma once

#include "records/bios_image.h"

namespace zentrel::fuzzing {

// Aborts with the broken property unless the record's pointers and texts are sound, as
// a parse leaves them.
void CheckRecordIsSound(const BiosImage& record);

// Only the areas: each not found or wholly inside the record's bytes. Still true after
// the merge has rewritten those bytes (a serial number's terminator among them).
void CheckAreasInside(const BiosImage& record);

// The areas of the ROM copy that a parse of the image placed (the Phoenix layout places
// them by the image's table, with the image's lengths) lie inside the ROM copy. For a
// ROM copy that held no areas before the image was parsed.
void CheckRomAreasPlacedBy(const BiosImage& rom, const BiosImage& image);

}  // namespace zentrel::fuzzing
