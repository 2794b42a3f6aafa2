// What a run says when the ROM could not be described or read at start-up: after a
// write that failed, the chip may hold no BIOS at all, and the way back is its backup.
#pragma once

#include <string>

namespace zentrel {

// The words: the last update's ending and backup when the history holds one that
// failed, else where backups are; and `zentrel --restore` either way.
std::string RestoreHintText();

// Says it on standard error in every mode, and in a box where boxes are shown.
void SayRestoreHint();

}  // namespace zentrel
