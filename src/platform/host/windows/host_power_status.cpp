#include "platform/host/power_status.h"

#include <windows.h>

namespace zentrel::platform {

bool ReadSystemPowerStatus(SystemPowerStatus* status) {
  SYSTEM_POWER_STATUS system{};
  if (!::GetSystemPowerStatus(&system)) return false;
  status->ACLineStatus = system.ACLineStatus;
  status->BatteryFlag = system.BatteryFlag;
  status->BatteryLifePercent = system.BatteryLifePercent;
  return true;
}

}  // namespace zentrel::platform
