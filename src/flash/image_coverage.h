// The last test before the device is opened for programming: the driver programs
// RomInfo.size bytes from the image's first byte, whatever the image's own size, so
// every one of those bytes must be bytes of the loaded image.
#pragma once

#include "records/page_context.h"

namespace zentrel {

// True when the image record holds at least RomInfo.size bytes (and RomInfo.size is not
// 0) and those bytes lie inside the page's image buffer. Otherwise the flash is refused
// with the size-mismatch report ("File size compare error !", "File size is mismatch !!"
// at the top of the status list, ExitCode 2) under the quiet rules, and false is
// returned. Independent of the layout and of the verify bits.
bool ImageCoversRom(GeneralPageContext& page);

}  // namespace zentrel
