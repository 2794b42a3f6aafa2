// The machine's power state: our counterpart of GetSystemPowerStatus. The emulated
// machine's POWER section answers; a host reading of /sys/class/power_supply serves
// where no emulated machine is configured.
#pragma once

#include <cstdint>
#include <optional>

namespace zentrel::platform {

struct SystemPowerStatus {
  uint8_t ACLineStatus = 255;       // 0 battery, 1 on line, 255 unknown
  uint8_t BatteryFlag = 255;        // 1 high, 2 low, 4 critical, 8 charging, 128 no battery, 255 unknown
  uint8_t BatteryLifePercent = 255; // 0-100, 255 unknown
};

// False when the state cannot be read.
bool GetSystemPowerStatus(SystemPowerStatus* status);
void SetPowerStatusForTesting(std::optional<SystemPowerStatus> status);

}  // namespace zentrel::platform
