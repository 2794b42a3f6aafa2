// The platform flavour: our counterpart of GetVersionExA's platform id. The NT family
// by default; the emulated machine may ask for the 9x family (machine.ini PLATFORM=9x).
#pragma once

#include <cstdint>
#include <optional>

namespace zentrel::platform {

constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

uint32_t GetVersionPlatformId();
// The system's own family, which GetVersionPlatformId gives without an emulated machine.
uint32_t HostPlatformId();
void SetPlatformIdForTesting(std::optional<uint32_t> platformId);

}  // namespace zentrel::platform
