// Reading the current ROM back into RomInfo: description, a copy of its bytes, the
// parse of its layout and its checksum. The General page runs it when it is built.
#pragma once

#include "platform/win32api/message_box.h"

namespace zentrel {

// Opens the device, describes the ROM, reads it into a fresh zero-filled copy lent to
// the driver, closes the device, parses and sums the copy. On failure: the message
// (owner, "Zentrel Error", unless remote), ExitCode and RunStatus bits; false.
bool ReadCurrentRom(platform::WindowHandle owner);

// Frees the ROM copy (RomInfo.data is cleared when it points there). The page calls it
// when it is destroyed; a second call does nothing.
void FreeRomCopy();

}  // namespace zentrel
