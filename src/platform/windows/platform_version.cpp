/*
 * Reports the Windows platform id from the first source that has one: the test override, the
 * emulated machine's configuration, then the system.
 */
#include "platform/platform_version.h"

#include "platform/machine_config.h"

#include <windows.h>

namespace zentrel::platform {
namespace {
std::optional<uint32_t> overridePlatformId;
}

// An emulated machine names its flavour; otherwise the system reports its own.
uint32_t GetVersionPlatformId() {
  if (overridePlatformId) return *overridePlatformId;
  MachineConfig config;
  if (LoadMachineConfig(CurrentMachineFolder(), &config)) {
    return config.platform == MachinePlatform::Windows9x ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
  }
  OSVERSIONINFOA info{};
  // GetVersionExA fails unless the structure's size is filled in first.
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const bool known = ::GetVersionExA(&info) != FALSE;
#pragma GCC diagnostic pop
  // A failed query is answered as NT, so the caller gets an id in any case.
  return known ? info.dwPlatformId : VER_PLATFORM_WIN32_NT;
}

void SetPlatformIdForTesting(std::optional<uint32_t> platformId) { overridePlatformId = platformId; }

}  // namespace zentrel::platform
