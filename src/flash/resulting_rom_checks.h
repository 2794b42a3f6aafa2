// The checks of the flash sequence that look past the image alone: that a load left an
// image at all, that every area chosen to be kept lies where the tables say, and that
// the ROM the driver will leave behind can still be recognised and updated.
#pragma once

#include "records/page_context.h"

namespace zentrel {

// False when the last load failed and said why (an ExitCode, no image loaded):
// the sequence then stops without a second report over the first.
bool ImageWasLoaded();

// Before the merge: every area the layout merges and ProgramFlags keeps must lie inside
// the ROM and the image as their tables place it. A table that puts one outside stops
// the update with a message naming the area (ExitCode 19), unless /FORCE was given:
// the merge then leaves it behind, and ReportNotKeptAreas says so.
bool KeptAreasLieInside(GeneralPageContext& page);

// After the merge: names every chosen area the merge left behind, with its reason, on
// standard error and (unless silent) on the status list, so that no kept area is
// dropped without a word.
void ReportNotKeptAreas(GeneralPageContext& page);

// After the merge: a ROM that is all boot block, kept, is refused (ExitCode 19): the
// write could change nothing. The RomInfo.size bytes the driver will write (the merged image, with
// the ROM's own top 64 KiB while the boot block is kept) are parsed by the machine's
// layout, as a loaded image is. Without a flash module (ExitCode 19) or, with model-ID
// verification on, with another model ID than the machine's (ExitCode 3), nothing may
// be programmed. An image longer than the ROM (size verification off) is noted: only
// its first RomInfo.size bytes are written.
bool ResultingRomIsSound(GeneralPageContext& page);

}  // namespace zentrel
