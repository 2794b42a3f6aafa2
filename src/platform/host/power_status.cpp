#include "platform/host/power_status.h"

#include "platform/machine/run_machine.h"

namespace zentrel::platform {
namespace {
std::optional<SystemPowerStatus> overrideStatus;
}  // namespace

// An emulated machine answers for itself; otherwise the system does.
bool GetSystemPowerStatus(SystemPowerStatus* status) {
  if (status == nullptr) return false;
  if (overrideStatus) {
    *status = *overrideStatus;
    return true;
  }
  MachineConfig config;
  if (ReadRunMachine(&config)) {
    status->ACLineStatus = config.acLine;
    status->BatteryLifePercent = config.batteryPercent;
    status->BatteryFlag = config.batteryFlag;
    return true;
  }
  return ReadSystemPowerStatus(status);
}

void SetPowerStatusForTesting(std::optional<SystemPowerStatus> status) { overrideStatus = status; }

}  // namespace zentrel::platform
