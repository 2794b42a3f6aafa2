// Carrying the machine's own data areas (DMI data, passwords, logos, ESCD and others)
// from the ROM copy into the new image before it is programmed.
#pragma once

#include "app/page_context.h"

namespace zentrel {

// Copies every area whose keep bit (ProgramFlags) and found bit (RunStatus) are set
// from RomInfo into the image record, by the rules of the ROM's layout. An area that
// does not lie wholly inside its buffer (the ROM copy, or the image within the page's
// image buffer) is never copied; it is noted on the status list unless silent.
// Returns 1.
int MergeKeptData(GeneralPageContext& page);

}  // namespace zentrel
