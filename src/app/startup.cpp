#include "app/startup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/run_options.h"
#include "app/run_state.h"
#include "app/settings.h"
#include "platform/message_box.h"
#include "platform/module_path.h"
#include "platform/registry_store.h"

namespace zentrel {
namespace {

// programDir is the module's folder with its last '/', exeName its file name as the
// system has it (a Linux program has no extension to take off or put on).
void BuildPaths() {
  RunOptions.programDir = platform::ModuleFolder();
  const std::string fileName = platform::ModuleFileName().substr(RunOptions.programDir.size());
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
    std::fprintf(stderr, "%s: cannot store the boot counter in %s\n", RunOptions.exeName,
                 platform::RegistryStorePath().c_str());
    ExitCode = 8;
    return StartupResult::End;
  }
  if (runsLeft == 0) {
    ExitCode = 0;
    return StartupResult::End;
  }
  return StartupResult::Continue;
}

}  // namespace

std::string ApplicationRegistryKey() {
  return std::string("Software\\") + kRegistryKeyName + "\\" + RunOptions.exeName;
}

StartupResult RunStartup(const std::vector<std::string>& arguments, platform::NamedMutex& instanceLock) {
  BuildPaths();
  StoreDefaultOptions();
  LoadSettings();

  if (arguments.empty()) {
    RunOptions.commandLineOptions = 0;
  } else {
    ParseCommandLine(arguments);
    if (RunOptions.useBootCounter && UseBootCounter() == StartupResult::End) {
      return StartupResult::End;
    }
  }

  RunOptions.autoFlash = 1;

  if (!instanceLock.Create(kInstanceLockName)) {
    // Without the lock two runs could program the ROM at once: never go on.
    std::fprintf(stderr, "%s: cannot create the instance lock %s: %s\n", RunOptions.exeName,
                 instanceLock.Path().c_str(), std::strerror(instanceLock.LastError()));
    ExitCode = 8;
    return StartupResult::End;
  }
  if (!instanceLock.TryLock()) {
    RunOptions.alreadyRunning = 1;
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

int ExitInstance() { return ExitStatusOf(ExitCode); }

}  // namespace zentrel
