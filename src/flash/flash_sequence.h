// The whole update in one call: the questions and the power test, verification, the
// merge of kept data, the support test, the programming run with its progress dialog,
// the result, the restart, and the close of an automatic run's main window.
#pragma once

#include "records/page_context.h"
#include "flash/flash_worker.h"
#include "flash/pre_flash_checks.h"

namespace zentrel {

// The handler of "Flash BIOS !". Runs on the thread that owns the page. While a
// programming run is under way (RunOptions.programmingActive) it does nothing at all.
// With autoFlash set, every way out posts IDCANCEL to the main window. Before the
// programming request the ROM is saved to backups/ (nothing is programmed without
// it); after it the ROM is read back and compared. Every call appends one record to
// the history. With RunOptions.checkOnly the sequence stops where programming would
// start and prints what the update would do.
void FlashBios(GeneralPageContext& page);

}  // namespace zentrel
