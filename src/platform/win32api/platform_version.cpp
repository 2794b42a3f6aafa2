#include "platform/win32api/platform_version.h"

#include "platform/machine/run_machine.h"

namespace zentrel::platform {
namespace {
std::optional<uint32_t> overridePlatformId;
}

// An emulated machine names its flavour; otherwise the system reports its own. Asked
// before every request, of the machine the run first opened.
uint32_t GetVersionPlatformId() {
  if (overridePlatformId) return *overridePlatformId;
  MachineConfig config;
  if (ReadRunMachine(&config)) {
    return config.platform == MachinePlatform::Windows9x ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
  }
  return HostPlatformId();
}

void SetPlatformIdForTesting(std::optional<uint32_t> platformId) { overridePlatformId = platformId; }

}  // namespace zentrel::platform
