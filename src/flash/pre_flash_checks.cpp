#include "flash/pre_flash_checks.h"

#include "flash/flash_services.h"
#include "flash/quiet_rules.h"
#include "platform/win32api/message_box.h"
#include "records/bios_image.h"
#include "records/end_reason.h"
#include "records/run_state.h"
#include "records/string_table.h"

namespace zentrel {
namespace {

constexpr uint32_t kUpdateQuestion = 107;

// Anything but an explicit Yes keeps the ROM as it is.
bool AnsweredYes(GeneralPageContext& page, const char* question) {
  return platform::MessageBoxA(page.Owner(), question, flash::kWarningCaption,
                               platform::MB_YESNO | flash::kQuestionBoxStyle) == platform::IDYES;
}

}  // namespace

int PreFlashChecks(GeneralPageContext& page) {
  if (RunOptions.clearDmiData && flash::BoxesAllowed() &&
      !AnsweredYes(page, "Are you sure want to clear DMI Data?")) {
    ExitCode = 14;
    return preflash::kRefused;
  }
  if (RunOptions.writeBootBlock && flash::BoxesAllowed() &&
      !AnsweredYes(page, "Are you sure want to write BootBlock?")) {
    ExitCode = 15;
    return preflash::kRefused;
  }
  if (RunOptions.verifyPower && (RomInfo.flags & layout::kPowerCheck) &&
      !ActiveFlashServices().checkPowerSupply()) {
    NoteEndReason("No AC adapter connected or battery is lower than 20%. Flash procedure will be cancelled.");
    if (flash::BoxesAllowed()) {
      platform::MessageBoxA(page.Owner(),
                            "No AC adapter connected or battery is lower than 20%.\n"
                            "Flash procedure will be cancelled.",
                            flash::kErrorCaption, flash::kFailureBoxStyle);
    }
    ExitCode = 16;
    return preflash::kRefused;
  }
  if (!RunOptions.fileNameGiven && flash::BoxesAllowed()) {
    const int answer = platform::MessageBoxA(page.Owner(), LoadStringResource(kUpdateQuestion),
                                             flash::kWarningCaption,
                                             platform::MB_OKCANCEL | flash::kQuestionBoxStyle);
    return answer == platform::IDOK ? preflash::kGoOn : preflash::kCancelled;
  }
  return preflash::kGoOn;
}

}  // namespace zentrel
