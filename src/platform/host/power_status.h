// The machine's power state: our counterpart of GetSystemPowerStatus. The emulated
// machine's POWER section answers; a host reading of /sys/class/power_supply serves
// where no emulated machine is configured.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zentrel::platform {

struct SystemPowerStatus {
  uint8_t ACLineStatus = 255;       // 0 battery, 1 on line, 255 unknown
  uint8_t BatteryFlag = 255;        // 1 high, 2 low, 4 critical, 8 charging, 128 no battery, 255 unknown
  uint8_t BatteryLifePercent = 255; // 0-100, 255 unknown
};

// False when the state cannot be read. The emulated machine's POWER section
// (AC_LINE, BATTERY_PERCENT, BATTERY_FLAG; defaults 1, 100, 1) when the machine of the
// running updater has a machine.ini; the host's power supplies otherwise.
bool GetSystemPowerStatus(SystemPowerStatus* status);
void SetPowerStatusForTesting(std::optional<SystemPowerStatus> status);

// The host reading from a power_supply class folder (normally /sys/class/power_supply):
// AC from the online line supplies ("Mains", "USB"), the battery from the first
// "Battery" in name order (capacity; flag 1 above 66 %, 2 below 33 %, 4 below 5 %,
// plus 8 while charging; 128 without a battery). False when the folder cannot be read.
bool ReadHostPowerStatus(const std::string& powerSupplyFolder, SystemPowerStatus* status);
// The system's own answer, which GetSystemPowerStatus gives without an emulated machine
// (the power supplies of /sys on Linux).
bool ReadSystemPowerStatus(SystemPowerStatus* status);

}  // namespace zentrel::platform
