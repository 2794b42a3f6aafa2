#include "flash/flash_sequence.h"

#include <cstdint>
#include <string>

#include "flash/check_report.h"
#include "flash/flash_services.h"
#include "flash/image_coverage.h"
#include "flash/quiet_rules.h"
#include "flash/resulting_rom_checks.h"
#include "flash/service_program.h"
#include "flash/update_backup.h"
#include "flash/update_history.h"
#include "flash/verify_after_write.h"
#include "flash/write_failure.h"
#include "image/image_verification.h"
#include "image/keep_data_merge.h"
#include "platform/device/device_table.h"
#include "platform/host/ending_signals.h"
#include "platform/win32api/debug_output.h"
#include "platform/win32api/message_box.h"
#include "records/end_reason.h"
#include "records/run_options.h"
#include "records/run_state.h"
#include "records/string_table.h"

namespace zentrel {
namespace {

constexpr uint32_t kSuccessPrompt = 111;

void ShowFailure(GeneralPageContext& page, const char* text) {
  NoteEndReason(text);
  if (flash::BoxesAllowed()) {
    platform::MessageBoxA(page.Owner(), text, flash::kErrorCaption, flash::kFailureBoxStyle);
  }
}

const char* RefusalOutcome(int checks) {
  if (checks == preflash::kCancelled) return "cancelled";
  return ExitCode == 16 ? "refused" : "declined";  // the power test, or a question answered No
}

// Checks, verification, merge, device and support test. True when the device is open
// and programming may start; every failure has been reported.
bool PrepareProgramming(GeneralPageContext& page, UpdateHistory& history) {
  if (!ImageWasLoaded()) {
    history.SetOutcome("refused");
    return false;
  }
  const int checks = PreFlashChecks(page);
  if (checks != preflash::kGoOn) {
    history.SetOutcome(RefusalOutcome(checks));
    return false;
  }
  history.NoteVerification();
  if (VerifyImage(page) != verify::kAccepted || !ImageCoversRom(page) || !KeptAreasLieInside(page)) {
    history.SetOutcome("refused");
    return false;
  }
  AttachProgramForService();
  MergeKeptData(page);
  ReportNotKeptAreas(page);
  history.NoteMerged();
  if (!ResultingRomIsSound(page)) {
    history.SetOutcome("refused");
    return false;
  }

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

// The ROM as it was is kept before anything is written; without that copy nothing is.
bool BackUpRom(GeneralPageContext& page, UpdateHistory& history) {
  // The flash service backs the ROM up itself, as it read it under its lock.
  if (FlashServiceServesRun()) return true;
  UpdateBackup backup;
  // The intent names the backup and its digest, so that a run killed before the digest
  // file was written leaves a backup a later run can still vouch for.
  bool intentFailed = false;
  const auto recordIntent = [&](const UpdateBackup& written, int* error) {
    history.NoteBackup(written.path, written.sha256);
    history.NoteChipBackup(written.chipPath, written.chipSha256);
    intentFailed = !history.AppendIntent(error);
    return !intentFailed;
  };
  if (WriteUpdateBackup(&backup, recordIntent)) return true;
  // The failed backup was taken back.
  history.NoteBackup("", "");
  if (intentFailed) backup.failedHistory = HistoryPath();
  ActiveFlashServices().closeFlashDevice();
  ReportBackupFailure(page, backup);
  return false;
}

// A run that only checks stops where programming would start: the device is closed
// and nothing is saved or written.
void EndCheck(UpdateHistory& history) {
  ActiveFlashServices().closeFlashDevice();
  history.SetOutcome("checked");
}

void ReportProgramFailure(GeneralPageContext& page, UpdateHistory& history) {
  // A program the flash service's trusted keys do not take is refused as the loader
  // refuses one its own keys do not take.
  ExitCode = programCallError == platform::ERROR_INVALID_IMAGE_HASH ? kExitImageRefused : 5;
  ActiveFlashServices().closeFlashDevice();
  char text[96];
  VerifyAfterWriteFailureText(writeVerification, text, sizeof text);
  NoteEndReason(text[0] != '\0' ? "Program ROM Fail ! " + std::string(text) : std::string("Program ROM Fail !"));
  if (text[0] != '\0') {
    platform::OutputDebugStringA((std::string(text) + "\n").c_str());
    if (flash::LinesAllowed()) AppendAndSelect(page.StatusList(), text);
  }
  // A write that changed the part is said in its own words: restored, or damaged.
  const PartAfterFailure part = PartAfterFailedRun(partAfterFailure, writeVerification);
  history.NotePartAfterFailure(part);
  const bool partChanged = part.state != PartAfterFailure::State::Untouched;
  // The whole chip's backup, where there is one, restores everything the write changed.
  const UpdateRecord& record = history.Record();
  const std::string& backup = record.chipBackup.empty() ? record.backup : record.chipBackup;
  if (partChanged) history.SetOutcome(ReportPartAfterFailure(page, part, backup));
  // A remote run leaves the progress dialog on screen and adds no line.
  if (flash::BoxesAllowed()) {
    page.Progress().Show(false);
    if (!partChanged) {
      platform::MessageBoxA(page.Owner(), "Program ROM Fail !", flash::kErrorCaption, flash::kFailureBoxStyle);
    }
    AppendAndSelect(page.StatusList(), "Program BIOS Error !!!!!!");
  }
}

void FinishSuccess(GeneralPageContext& page, UpdateHistory& history) {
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
  bool restart = RunOptions.reboot && !RunOptions.remote && !endAsked;
  const bool shutdown = RunOptions.shutdown && !RunOptions.remote && !endAsked;
  if (flash::LinesAllowed() && !RunOptions.reboot && !RunOptions.shutdown && !RunOptions.remote && !endAsked) {
    const int answer = platform::MessageBoxA(page.Owner(), LoadStringResource(kSuccessPrompt), "Program Successfully",
                                             platform::MB_OKCANCEL | platform::MB_TOPMOST);
    restart = answer == platform::IDOK;
  }
  history.SetOutcome("updated");
  history.NoteEnding(restart, shutdown);
  // Kept before the machine is asked to go down: a real restart may end the process.
  history.Append();
  if (restart) services.rebootSystem();
  if (shutdown) services.shutdownSystem();
  if (flash::LinesAllowed()) page.NewBiosList().ResetContent();
}

void ProgramAndReport(GeneralPageContext& page, UpdateHistory& history) {
  // Before the progress dialog shows: the window's frame may be made anew for it.
  page.AllowClosing(false);
  if (flash::LinesAllowed()) {
    page.Progress().Show(true);
    page.Progress().Repaint();
    AppendAndSelect(page.StatusList(), "Programming.........");
    page.RepaintPage();
  }
  RunFlashWorker(page);
  page.AllowClosing(true);
  RunOptions.flashInProgress = 0;
  RunOptions.imageLoaded = 0;
  history.NoteWriteCheck(writeVerification);
  if (programResult == 0) {
    ReportProgramFailure(page, history);
  } else {
    FinishSuccess(page, history);
  }
}

}  // namespace

// A signal that ends the run came: nothing more is started, and the record says so.
bool EndAsked(UpdateHistory& history) {
  const int signal = platform::NotedEndingSignal();
  if (signal == 0) return false;
  history.NoteEndingSignal(signal);
  return true;
}

void FlashBios(GeneralPageContext& page) {
  // A click dispatched while the worker runs: the running request owns the device and
  // the image buffer.
  if (RunOptions.programmingActive) return;
  // Asked to end before the sequence began: it does not begin.
  if (platform::NotedEndingSignal() != 0) return;

  RunOptions.flashInProgress = 1;
  const bool checkOnly = RunOptions.checkOnly != 0;
  UpdateHistory history(checkOnly);
  if (FlashServiceServesRun()) history.LeaveAppendingToService();
  const bool prepared = PrepareProgramming(page, history);
  if (prepared && EndAsked(history)) {
    ActiveFlashServices().closeFlashDevice();
  } else if (prepared) {
    if (checkOnly) {
      EndCheck(history);
    } else if (BackUpRom(page, history)) {
      // The last moment before the request: from there on signals are held.
      if (EndAsked(history)) {
        ActiveFlashServices().closeFlashDevice();
      } else {
        ProgramAndReport(page, history);
      }
    }
  } else {
    EndAsked(history);
  }
  history.Append();
  if (checkOnly) PrintCheckReport(history.Record());
  if (RunOptions.autoFlash) page.PostToMainWindow(WM_COMMAND, platform::IDCANCEL, 0);
}

}  // namespace zentrel
