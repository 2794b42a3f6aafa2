#include "platform/device/service_faults.h"

#include "platform/machine/machine_config.h"
#include "platform/machine/machine_folder.h"
#include "platform/profile/private_profile.h"

namespace zentrel::platform {

ServiceFaults ReadServiceFaults(const std::string& binaryPath) {
  const size_t slash = binaryPath.rfind('/');
  const std::string driverDir = slash == std::string::npos ? std::string("./") : binaryPath.substr(0, slash + 1);
  const std::string machineIni = MachineIniPath(MachineFolder(driverDir));

  ServiceFaults faults;
  char buffer[32];
  GetPrivateProfileStringA("FAULTS", "SERVICE_START_MS", "0", buffer, sizeof buffer, machineIni);
  if (auto delay = ParseMachineNumber(buffer)) faults.startDelayMs = *delay;
  // 1 or 0, as every switch of machine.ini; anything else leaves the driver stoppable.
  GetPrivateProfileStringA("FAULTS", "SERVICE_STOP_FAIL", "0", buffer, sizeof buffer, machineIni);
  faults.stopFails = ParseMachineNumber(buffer) == 1u;
  return faults;
}

}  // namespace zentrel::platform
