#include "startup/startup.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files/refused_file.h"
#include "platform/files/system_root.h"
#include "platform/host/ending_signals.h"
#include "platform/host/open_file_limit.h"
#include "platform/modules/module_path.h"
#include "platform/text/error_text.h"
#include "platform/win32api/message_box.h"
#include "platform/win32api/registry_store.h"
#include "records/end_reason.h"
#include "records/run_options.h"
#include "records/run_state.h"
#include "startup/command_line.h"
#include "startup/settings.h"
#include "startup/unusable_file.h"

namespace zentrel {
namespace {

// programDir is the module's folder with its last separator, exeName its program name
// (the file name less a Windows program's ".exe").
void BuildPaths() {
  RunOptions.programDir = platform::ModuleFolder();
  const std::string fileName =
      platform::ProgramNameOf(platform::ModuleFileName().substr(RunOptions.programDir.size()));
  const size_t length = std::min(fileName.size(), sizeof RunOptions.exeName - 1);
  std::memset(RunOptions.exeName, 0, sizeof RunOptions.exeName);
  std::memcpy(RunOptions.exeName, fileName.data(), length);
  RunOptions.settingsPath = RunOptions.programDir + "setting.ini";
  platform::SetApplicationName(RunOptions.exeName);
}

// The /GO counter: Continue while runs are left (using one up), End when none is.
StartupResult UseBootCounter() {
  uint32_t runsLeft = 0;  // absent counts as used up
  if (!platform::RegTakeFromDwordCounter(platform::HKEY_CURRENT_USER, ApplicationRegistryKey(),
                                         kBootCounterValue, &runsLeft)) {
    // A count that cannot be used up would let every later run through: stop here.
    if (!ReportRefusedFile()) {
      ReportUnusableFile("Zentrel cannot store the boot counter in " + platform::RegistryStorePath() + ".");
    }
    return StartupResult::End;
  }
  if (runsLeft == 0) {
    ExitCode = 0;
    return StartupResult::End;
  }
  return StartupResult::Continue;
}

}  // namespace

std::string ProgramFilePath() {
  const std::string own = RunOptions.programDir + std::string(RunOptions.exeName, strnlen(RunOptions.exeName, sizeof RunOptions.exeName));
  const std::string module = platform::ModuleFileName();
  if (module.size() > own.size() && module.compare(0, own.size(), own) == 0) return module;
  return own;
}

std::string ApplicationRegistryKey() {
  return std::string("Software\\") + kRegistryKeyName + "\\" + RunOptions.exeName;
}

// Nothing moves an earlier run's backups: the run says where they are.
void NoteEarlierState() {
  const std::string earlier = platform::EarlierStateFolder();
  if (earlier.empty()) return;
  std::fprintf(stderr, "%s: the history and backups of earlier runs are in %s; this run keeps its own in %s\n",
               RunOptions.exeName, earlier.c_str(), platform::SystemRoot().c_str());
}

StartupResult RunStartup(const std::vector<std::string>& arguments, platform::NamedMutex& instanceLock) {
  BuildPaths();
  NoteEarlierState();
  StoreDefaultOptions();
  LoadSettings();

  if (arguments.empty()) {
    RunOptions.commandLineOptions = 0;
  } else {
    ParseCommandLine(arguments);
  }
  // Defaults in place of settings that could not be read safely could flash with the
  // wrong keep options: end here instead (after the command line, which says whether
  // anyone is there to see a box).
  if (ReportRefusedFile()) return StartupResult::End;
  if (const int error = platform::SystemRootWriteError(); error != 0) {
    ReportUnusableFile(DescribeUnwritableRoot(platform::SystemRoot(), error));
    return StartupResult::End;
  }
  if (int limit = 0; platform::EnsureOpenFileLimit(&limit) != 0) {
    ReportUnusableFile("Zentrel needs to open " + std::to_string(platform::kOpenFilesNeeded) +
                       " files at once and may open only " + std::to_string(limit) + ": " +
                       platform::ErrorText(EMFILE) + ". Nothing was done.");
    return StartupResult::End;
  }
  if (!arguments.empty() && RunOptions.useBootCounter && UseBootCounter() == StartupResult::End) {
    return StartupResult::End;
  }

  RunOptions.autoFlash = 1;

  if (!instanceLock.Create(kInstanceLockName)) {
    // Without the lock two runs could program the ROM at once: never go on.
    if (ReportRefusedFile()) return StartupResult::End;
    ReportUnusableFile("Zentrel cannot create the instance lock " + instanceLock.Path() + ": " +
                       std::strerror(instanceLock.LastError()));
    return StartupResult::End;
  }
  if (!instanceLock.TryLock()) {
    RunOptions.alreadyRunning = 1;
    NoteEndReason("Zentrel have been running !");
    if (!RunOptions.silent && !RunOptions.remote) {
      platform::AfxMessageBox("Zentrel have been running !",
                              platform::MB_OK | platform::MB_ICONINFORMATION);
    }
    ExitCode = 8;
    return StartupResult::End;
  }
  RunOptions.alreadyRunning = 0;
  if (RunOptions.helpRequested) {
    ExitCode = 17;
    return StartupResult::End;
  }
  return StartupResult::Continue;
}

int ExitInstance() {
  // A refusal that ended the run through another failure (the driver's service records,
  // the driver file) is still named, so that a silent run says why.
  if (const auto refused = platform::TakeRefusedFile()) {
    std::fprintf(stderr, "%s: Zentrel cannot go on: %s.\n", RunOptions.exeName,
                 platform::DescribeRefusal(*refused).c_str());
    NoteEndReasonSaid();
  }
  const int status = ExitStatusOf(ExitCode);
  if (const int signal = platform::NotedEndingSignal()) {
    // The process ends by the signal, not with a status of its own.
    if (!RunOptions.quiet) {
      std::fprintf(stderr, "%s: ends by %s, as the run was asked to\n", RunOptions.exeName,
                   platform::SignalName(signal));
    }
    return status;
  }
  const std::string line = EndReasonLine(ExitCode, status);
  if (!line.empty()) std::fputs(line.c_str(), stderr);
  return status;
}

}  // namespace zentrel
