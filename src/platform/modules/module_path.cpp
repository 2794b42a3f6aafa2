#include "platform/modules/module_path.h"

#include <unistd.h>

#include <climits>

namespace zentrel::platform {
namespace {
std::optional<std::string> overridePath;
}

std::string ModuleFileName() {
  if (overridePath) return *overridePath;
  // The path the program was started from, as the system's own module name is kept
  // from the program's loading: asked by every look at the machine and the history,
  // some fifty times a run, and answered from the one look.
  // Never destroyed: a thread may still ask as the process ends.
  static const std::string* started = [] {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return new std::string(length <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(length)));
  }();
  return *started;
}

std::string ModuleFolder() {
  const std::string module = ModuleFileName();
  const size_t slash = module.rfind('/');
  return slash == std::string::npos ? std::string() : module.substr(0, slash + 1);
}

// A Linux program has no extension to take off.
std::string ProgramNameOf(const std::string& fileName) { return fileName; }

void SetModuleFileNameForTesting(std::optional<std::string> path) { overridePath = std::move(path); }

}  // namespace zentrel::platform
