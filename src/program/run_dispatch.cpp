#include "program/run_dispatch.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "firmware/firmware_queries.h"
#include "firmware/request_channel.h"
#include "flash/restore_run.h"
#include "platform/files/read_only_file.h"
#include "platform/host/sync_event.h"
#include "platform/host/user.h"
#include "platform/win32api/debug_output.h"
#include "platform/win32api/message_box.h"
#include "records/end_reason.h"
#include "records/run_options.h"
#include "records/run_state.h"
#include "startup/startup.h"
#include "ui/framework/framework.h"
#include "ui/pages/main_window.h"

namespace zentrel::ui {
namespace {

constexpr int kExitDriverFailedAdmin = 6;
constexpr int kExitDriverFailedUser = 13;
constexpr int kExitDeviceFailed = 6;
constexpr int kExitNotSupported = 7;

bool BoxesAllowed() { return !RunOptions.silent && !RunOptions.remote; }

void ShowStartError(const char* text, unsigned icon) {
  NoteEndReason(text);
  if (BoxesAllowed()) platform::MessageBoxA(nullptr, text, "Zentrel Error", MB_OK | MB_TOPMOST | icon);
}

// Up to one first attempt and kDriverBringUpRetries more, a wait between two of them;
// after the last failure nothing is tried again, so nothing is waited for.
bool BringUpWithRetries(CDriverService& driverService, const std::string& driverFile, const RetryWait& wait) {
  for (int retries = 0;; ++retries) {
    if (driverService.BringUpDriver(kFlashDevicePath, kDriverServiceName, driverFile)) return true;
    // A refusal stands: asking again would only ask the user again.
    if (driverService.deviceRefused) return false;
    if (retries == kDriverBringUpRetries) return false;
    if (wait) {
      wait(kDriverBringUpWaitMs);
    } else {
      platform::Sleep(kDriverBringUpWaitMs);
    }
  }
}

// Said on standard error as well, so that a silent run tells why it ended.
void ShowDriverError(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", RunOptions.exeName, text.c_str());
  NoteEndReasonSaid();
  ShowStartError(text.c_str(), MB_ICONWARNING);
}

// Why the driver did not come up, where the run can tell: a driver file that is not
// there, or a user who may not start it; otherwise the plain failure.
void ReportDriverFailure(const CDriverService& driverService, const std::string& driverFile) {
  platform::ReadOnlyFile probe;
  uint32_t error = 0;
  if (driverService.deviceRefused) {
    ShowDriverError(kNeedsAdministratorText);
  } else if (!probe.Open(driverFile, &error) && error == ENOENT) {
    ShowDriverError(std::string(kDriverFileName) + " was not found beside " + ProgramFilePath());
  } else if (!IsUserAdmin()) {
    ShowDriverError(kNeedsAdministratorText);
  } else {
    ShowStartError("Open flash.sys Fail", MB_ICONINFORMATION);
  }
}

// The ROM was not read, or the setup password was not given: nothing may be merged,
// verified or programmed on either road.
bool StartupFailed() { return (RunStatus & status::kStartupFailureMask) != 0; }

void RunUnattended(CZentrelDlg& mainWindow) {
  if (StartupFailed()) return;
  CGeneralPage& general = mainWindow.propertySheet.generalPage;
  general.LoadBiosImage();  // a failed load leaves nothing that verification accepts
  if (RunOptions.keepAll) {
    ProgramFlags |= flags::kKeepAllUnattended | flags::kKeepBbvl;
    if (!RunOptions.writeBootBlock) ProgramFlags |= flags::kKeepBootBlock;
  }
  ApplyKeepOptions();
  ApplyFunctionOptions();
  // No main window to close at the end of the sequence.
  RunOptions.autoFlash = 0;
  general.FlashBios();
}

void RunInteractive(CZentrelDlg& mainWindow) {
  if (RunOptions.alreadyRunning || StartupFailed()) return;
  ApplyKeepOptions();
  ApplyFunctionOptions();
  SetMainWnd(&mainWindow);
  mainWindow.DoModal();
  SetMainWnd(nullptr);
}

}  // namespace

int IsUserAdmin() { return platform::IsAdministrator() ? 1 : 0; }

void RunDispatch(CDriverService& driverService, const RetryWait& wait) {
  platform::OutputDebugStringA("Init Driver\n");
  const std::string driverFile = RunOptions.programDir + kDriverFileName;

  if (!BringUpWithRetries(driverService, driverFile, wait)) {
    ReportDriverFailure(driverService, driverFile);
    ExitCode = IsUserAdmin() && !driverService.deviceRefused ? kExitDriverFailedAdmin : kExitDriverFailedUser;
    return;
  }
  if (!OpenFlashDevice()) {
    ShowStartError("Device Driver Open Fail !", MB_ICONWARNING);
    ExitCode = kExitDeviceFailed;
    RunStatus |= status::kDeviceOpenFailed;
    return;
  }
  // A restore needs nothing of what the chip holds, nor the firmware's support test: it
  // may be the way back from a chip that no longer starts the machine.
  if (RunOptions.restore) {
    RunRestore();
    CloseFlashDevice();
    driverService.CloseDevice();
    driverService.TearDownDriver(kFlashDevicePath, kDriverServiceName, driverFile);
    return;
  }
  if (!CheckSupport()) {
    ExitCode = kExitNotSupported;
    return;
  }
  CloseFlashDevice();
  driverService.CloseDevice();
  platform::OutputDebugStringA("Init Driver Done!\n");

  {
    auto mainWindow = std::make_unique<CZentrelDlg>();
    if (RunOptions.silent) {
      RunUnattended(*mainWindow);
    } else {
      RunInteractive(*mainWindow);
    }

    platform::OutputDebugStringA("Clean Service now.\n");
    driverService.TearDownDriver(kFlashDevicePath, kDriverServiceName, driverFile);
  }
}

}  // namespace zentrel::ui
