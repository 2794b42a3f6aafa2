#include "platform/modules/module_path.h"

#include <string.h>

#include <windows.h>

namespace zentrel::platform {
namespace {
std::optional<std::string> overridePath;
}

std::string ModuleFileName() {
  if (overridePath) return *overridePath;
  char buffer[MAX_PATH + 1];
  const DWORD length = ::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  // A name cut to the buffer is no name at all.
  if (length == 0 || length >= sizeof buffer) return {};
  return std::string(buffer, length);
}

std::string ModuleFolder() {
  const std::string module = ModuleFileName();
  const size_t slash = module.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : module.substr(0, slash + 1);
}

std::string ProgramNameOf(const std::string& fileName) {
  constexpr char kExtension[] = ".exe";
  const size_t length = sizeof kExtension - 1;
  if (fileName.size() > length && _stricmp(fileName.c_str() + fileName.size() - length, kExtension) == 0) {
    return fileName.substr(0, fileName.size() - length);
  }
  return fileName;
}

void SetModuleFileNameForTesting(std::optional<std::string> path) { overridePath = std::move(path); }

}  // namespace zentrel::platform
