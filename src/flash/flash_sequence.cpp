#include "flash/flash_sequence.h"

#include <cstdint>

#include "app/run_state.h"
#include "app/string_table.h"
#include "flash/flash_services.h"
#include "flash/image_coverage.h"
#include "flash/quiet_rules.h"
#include "flash/resulting_rom_checks.h"
#include "image/image_verification.h"
#include "image/keep_data_merge.h"
#include "platform/message_box.h"

namespace zentrel {
namespace {

constexpr uint32_t kSuccessPrompt = 111;

void ShowFailure(GeneralPageContext& page, const char* text) {
  if (flash::BoxesAllowed()) {
    platform::MessageBoxA(page.Owner(), text, flash::kErrorCaption, flash::kFailureBoxStyle);
  }
}

// Checks, verification, merge, device and support test. True when the device is open
// and programming may start; every failure has been reported.
bool PrepareProgramming(GeneralPageContext& page) {
  if (!ImageWasLoaded()) return false;
  if (PreFlashChecks(page) != preflash::kGoOn) return false;
  if (VerifyImage(page) != verify::kAccepted) return false;
  if (!ImageCoversRom(page)) return false;
  if (!KeptAreasLieInside(page)) return false;
  MergeKeptData(page);
  if (!ResultingRomIsSound(page)) return false;

  const FlashServices& services = ActiveFlashServices();
  if (!services.openFlashDevice()) {
    ExitCode = 6;
    ShowFailure(page, "Device Driver Open Fail !");
    return false;
  }
  // A ROM described by the settings has no firmware to ask.
  if (!(RunStatus & status::kRomInfoFromSettings)) {
    uint8_t code = 0;
    uint16_t word = 0;
    if (!services.zsbiCheck(&code, &word)) {
      ExitCode = 6;
      services.closeFlashDevice();
      ShowFailure(page, "Check BIOS Support Fail !");
      return false;
    }
  }
  return true;
}

void ReportProgramFailure(GeneralPageContext& page) {
  ExitCode = 5;
  ActiveFlashServices().closeFlashDevice();
  // A remote run leaves the progress dialog on screen and adds no line.
  if (flash::BoxesAllowed()) {
    page.Progress().Show(false);
    platform::MessageBoxA(page.Owner(), "Program ROM Fail !", flash::kErrorCaption, flash::kFailureBoxStyle);
    AppendAndSelect(page.StatusList(), "Program BIOS Error !!!!!!");
  }
}

void FinishSuccess(GeneralPageContext& page) {
  // The update succeeded: what failed earlier in the run (an export, a backup) was
  // shown when it happened and does not make the run's result.
  ExitCode = 0;
  const FlashServices& services = ActiveFlashServices();
  if (flash::LinesAllowed()) {
    page.Progress().Show(false);
    AppendAndSelect(page.StatusList(), "Program BIOS OK !!!!!!");
  }
  services.closeFlashDevice();
  // A signal held during the write asked the run to end: no restart, no question.
  const bool endAsked = heldSignal != 0;
  if (RunOptions.reboot && !RunOptions.remote && !endAsked) services.rebootSystem();
  if (RunOptions.shutdown && !RunOptions.remote && !endAsked) services.shutdownSystem();
  if (flash::LinesAllowed()) {
    if (!RunOptions.reboot && !RunOptions.shutdown && !RunOptions.remote && !endAsked) {
      const int answer = platform::MessageBoxA(page.Owner(), LoadStringResource(kSuccessPrompt),
                                               "Program Successfully",
                                               platform::MB_OKCANCEL | platform::MB_TOPMOST);
      if (answer == platform::IDOK) services.rebootSystem();
    }
    page.NewBiosList().ResetContent();
  }
}

void ProgramAndReport(GeneralPageContext& page) {
  if (flash::LinesAllowed()) {
    page.Progress().Show(true);
    page.Progress().Repaint();
    AppendAndSelect(page.StatusList(), "Programming.........");
    page.RepaintPage();
  }
  RunFlashWorker(page);
  RunOptions.flashInProgress = 0;
  RunOptions.imageLoaded = 0;
  if (programResult == 0) {
    ReportProgramFailure(page);
  } else {
    FinishSuccess(page);
  }
}

}  // namespace

void FlashBios(GeneralPageContext& page) {
  // A click dispatched while the worker runs: the running request owns the device and
  // the image buffer.
  if (RunOptions.programmingActive) return;

  RunOptions.flashInProgress = 1;
  if (PrepareProgramming(page)) ProgramAndReport(page);
  if (RunOptions.autoFlash) page.PostToMainWindow(WM_COMMAND, platform::IDCANCEL, 0);
}

}  // namespace zentrel
