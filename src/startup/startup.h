// Start-up of a run: the program's paths, the defaults, setting.ini, the command line,
// the /GO boot counter, the single-instance lock and the help switch. The run dispatch
// goes on from here when the result is Continue.
#pragma once

#include <string>
#include <vector>

#include "platform/win32api/named_mutex.h"

namespace zentrel {

enum class StartupResult { Continue, End };

// The name of the single-instance lock and the key of the boot counter.
constexpr char kInstanceLockName[] = "Zentrel";
constexpr char kRegistryKeyName[] = "Corvane";
constexpr char kBootCounterValue[] = "Boot";

// Runs the start-up steps on the program's arguments (after its name, the long options
// taken out). instanceLock is held on Continue and must stay alive until the run ends;
// every End has left its ExitCode behind.
StartupResult RunStartup(const std::vector<std::string>& arguments, platform::NamedMutex& instanceLock);

// The program's own file: programDir + exeName, or the module's full path when exeName
// holds only the first 51 characters of a longer name.
std::string ProgramFilePath();

// "Software\Corvane\" + exeName: the application's own registry key.
std::string ApplicationRegistryKey();

// The exit step: the process exit status of ExitCode.
int ExitInstance();

}  // namespace zentrel
