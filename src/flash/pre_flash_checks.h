// The questions and the power test that come before a flash is verified.
#pragma once

#include "records/page_context.h"

namespace zentrel {

namespace preflash {
constexpr int kGoOn = 1;
constexpr int kCancelled = 2;  // the update question was cancelled
constexpr int kRefused = 7;    // a question answered No, or the power test failed
}  // namespace preflash

// Asks about clearing the DMI data and writing the boot block (when those options are
// set), applies the power test (verifyPower and RomInfo.flags bit 0x02) and asks the
// update question of string 107 (unless a file name was given). Boxes follow the quiet
// rules: a run that may show none asks nothing and goes on. ExitCode 14, 15 or 16 on
// a refusal.
int PreFlashChecks(GeneralPageContext& page);

}  // namespace zentrel
