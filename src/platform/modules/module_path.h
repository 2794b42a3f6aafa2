// The running module's full path: our counterpart of GetModuleFileNameA.
#pragma once

#include <optional>
#include <string>

namespace zentrel::platform {

// The full path of the running executable (/proc/self/exe resolved).
std::string ModuleFileName();
// The folder of ModuleFileName() with its last '/'; empty when the path names none.
std::string ModuleFolder();
// Tests may pretend the module lives elsewhere; nullopt restores the real path.
// The program's name as the framework's exeName has it: its file name, less the ".exe"
// a Windows program file carries.
std::string ProgramNameOf(const std::string& fileName);

void SetModuleFileNameForTesting(std::optional<std::string> path);

}  // namespace zentrel::platform
