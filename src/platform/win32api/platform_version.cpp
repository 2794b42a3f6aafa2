#include "platform/win32api/platform_version.h"

#include "platform/machine/machine_config.h"

namespace zentrel::platform {
namespace {
std::optional<uint32_t> overridePlatformId;
}

// An emulated machine names its flavour; otherwise the system reports its own. Read
// afresh on every call: the flavour is asked before every request.
uint32_t GetVersionPlatformId() {
  if (overridePlatformId) return *overridePlatformId;
  MachineConfig config;
  if (LoadMachineConfig(CurrentMachineFolder(), &config)) {
    return config.platform == MachinePlatform::Windows9x ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
  }
  return HostPlatformId();
}

void SetPlatformIdForTesting(std::optional<uint32_t> platformId) { overridePlatformId = platformId; }

}  // namespace zentrel::platform
