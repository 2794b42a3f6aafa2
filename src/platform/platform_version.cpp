#include "platform/platform_version.h"

#include "platform/machine_config.h"

namespace zentrel::platform {
namespace {
std::optional<uint32_t> overridePlatformId;
}

uint32_t GetVersionPlatformId() {
  if (overridePlatformId) return *overridePlatformId;
  // Read afresh on every call: the flavour is asked before every request.
  MachineConfig config;
  if (LoadMachineConfig(CurrentMachineFolder(), &config) && config.platform == MachinePlatform::Windows9x) {
    return VER_PLATFORM_WIN32_WINDOWS;
  }
  return VER_PLATFORM_WIN32_NT;
}

void SetPlatformIdForTesting(std::optional<uint32_t> platformId) { overridePlatformId = platformId; }

}  // namespace zentrel::platform
