// `zentrel --restore [FILE]`: a backup written back over the BIOS chip through the
// driver, with nothing of what the chip holds now needed (it may hold erased bytes or
// garbage). The backup is FILE, or the newest in backups/ whose metadata matches this
// machine's chip; its digest and size are checked, a backup of another chip is refused
// unless --restore-anyway, the user is asked unless /SILENT, and the driver writes it,
// reads it back and says whether it took. Every run leaves a record in the history.
#pragma once

namespace zentrel {

// Runs it with the flash device open, from RunOptions.restoreFile, restoreAnyway,
// silent and checkOnly (which says what it would do and writes nothing). Sets ExitCode:
// 0 restored (or, with --check, it would be), 5 the write failed, 19 refused, 18 no
// usable backup, 6 the chip cannot be reached.
void RunRestore();

}  // namespace zentrel
