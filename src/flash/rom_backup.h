// Saving the copy of the current ROM, as read at start-up, to a file the user names.
#pragma once

#include "records/page_context.h"

namespace zentrel {

// The handler of "Save ROM BIOS to File": asks for a name with the page's file name
// dialog and writes exactly RomInfo.size bytes of RomInfo.data there, with no header.
// The file appears only whole: an earlier file of that name stays as it was unless
// every byte was written. Does nothing while a programming run is under way, when the
// dialog was cancelled, or when there is no ROM copy. An empty name fails like a file
// that cannot be created (ExitCode 9).
void SaveRomToFile(GeneralPageContext& page);

}  // namespace zentrel
