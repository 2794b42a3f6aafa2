// What a run says when its write failed after the part had changed: that the driver
// put the old BIOS back and checked it, or that it could not and the chip holds a
// damaged image, with the backup to restore and how. Said in every mode: a critical
// box where boxes are shown, standard error otherwise.
#pragma once

#include <string>

#include "records/page_context.h"
#include "firmware/program_request.h"
#include "flash/verify_after_write.h"

namespace zentrel {

inline constexpr char kRestoredText[] = "The update failed. The previous BIOS was restored and verified.";

// The damaged image's words, naming backup (none: the flash service's, named by its history).
std::string DamagedText(const std::string& backup);

// The state of the part after a failed programming run: the driver's word, or Damaged
// when the driver's write succeeded but the ROM read back other bytes (from offset).
PartAfterFailure PartAfterFailedRun(const PartAfterFailure& driverSaid, const WriteVerification& verification);

// Says it (Restored or Damaged; nothing for Untouched) and returns the history's
// outcome for it: "restored", "damaged", or "failed".
const char* ReportPartAfterFailure(GeneralPageContext& page, const PartAfterFailure& part, const std::string& backup);

}  // namespace zentrel
