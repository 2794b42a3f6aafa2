#include "flash/write_failure.h"

#include <cstdio>

#include "records/run_state.h"
#include "flash/quiet_rules.h"
#include "platform/win32api/debug_output.h"
#include "platform/win32api/message_box.h"

namespace zentrel {
namespace {

// Critical: the user must read it before anything else.
constexpr unsigned kCriticalBoxStyle = platform::MB_OK | platform::MB_ICONHAND | platform::MB_TOPMOST;

void Say(GeneralPageContext& page, const std::string& text) {
  platform::OutputDebugStringA((text + "\n").c_str());
  if (flash::BoxesAllowed()) {
    page.Progress().Show(false);
    platform::MessageBoxA(page.Owner(), text.c_str(), flash::kErrorCaption, kCriticalBoxStyle);
  } else {
    std::fprintf(stderr, "%s: %s\n", RunOptions.exeName, text.c_str());
  }
  if (flash::LinesAllowed()) AppendAndSelect(page.StatusList(), text.c_str());
}

}  // namespace

std::string DamagedText(const std::string& backup) {
  // Only a run through the flash service programs without a backup of its own: the
  // service kept it, in its state folder.
  if (backup.empty()) {
    return "The BIOS chip now holds a damaged image. Do not restart or power off this computer. The flash service "
           "kept the backup: `zentrel-history --last`, run by root, names it; restore it with `zentrel --restore "
           "BACKUP` as root, or see docs/recovery.md.";
  }
  return "The BIOS chip now holds a damaged image. Do not restart or power off this computer. The backup is " +
         backup + ": restore it with `zentrel --restore " + backup + "`, or see docs/recovery.md.";
}

PartAfterFailure PartAfterFailedRun(const PartAfterFailure& driverSaid, const WriteVerification& verification) {
  if (driverSaid.state != PartAfterFailure::State::Untouched) return driverSaid;
  // The driver wrote and read back what it meant to, yet the ROM reads otherwise.
  if (verification.outcome == WriteVerification::Outcome::Differs) {
    return {PartAfterFailure::State::Damaged, verification.offset, verification.offset};
  }
  return driverSaid;
}

const char* ReportPartAfterFailure(GeneralPageContext& page, const PartAfterFailure& part, const std::string& backup) {
  switch (part.state) {
    case PartAfterFailure::State::Restored:
      Say(page, kRestoredText);
      return "restored";
    case PartAfterFailure::State::Damaged:
      Say(page, DamagedText(backup));
      return "damaged";
    case PartAfterFailure::State::Untouched:
      break;
  }
  return "failed";
}

}  // namespace zentrel
