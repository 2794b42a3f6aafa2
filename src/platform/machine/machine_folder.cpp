#include "platform/machine/machine_folder.h"

#include <cstdlib>

namespace zentrel::platform {

std::string MachineFolder(const std::string& driverDir) {
  std::string folder;
  if (const char* env = std::getenv("ZENTREL_MACHINE"); env && *env) {
    folder = env;
  } else {
    folder = driverDir;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += "machine";
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace zentrel::platform
