#include "tools/program_output.h"

#include <windows.h>

#include "platform/modules/module_path.h"

namespace zentrel::tools {
namespace {

// Reads the thread's last error, so it has to run before another system call replaces that value.
std::string SystemError() { return "error " + std::to_string(::GetLastError()); }

}  // namespace

// The Windows updater is linked without debug information: a plain copy is the copy.
bool WriteStrippedUpdater(const std::string& updater, const std::string& out, std::string* error) {
  // FALSE lets the copy replace an existing file, such as the empty one that Create leaves.
  if (::CopyFileA(updater.c_str(), out.c_str(), FALSE)) return true;
  *error = "cannot copy the updater " + updater + " (" + SystemError() + ")";
  return false;
}

std::string DefaultUpdaterPath() { return platform::ModuleFolder() + "zentrel.exe"; }

}  // namespace zentrel::tools
