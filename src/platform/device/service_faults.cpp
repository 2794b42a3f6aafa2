#include "platform/device/service_faults.h"

#include "platform/files/atomic_file.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/machine_folder.h"
#include "platform/machine/run_machine.h"
#include "platform/profile/private_profile.h"
#include "platform/text/text_encoding.h"

namespace zentrel::platform {
namespace {

// The driver's machine.ini: the run's own machine, as first opened, when the driver is
// the one beside the updater (always, in a run); else read at its path.
std::string MachineIniText(const std::string& machineFolder) {
  std::string bytes;
  const bool read = machineFolder == CurrentMachineFolder()
                        ? ReadRunMachineText(&bytes)
                        : ReadWholeFile(MachineIniPath(machineFolder), &bytes, kMachineIniLimit) == ReadResult::Ok;
  return read ? DecodeText(bytes).text : std::string();
}

}  // namespace

ServiceFaults ReadServiceFaults(const std::string& binaryPath) {
  const size_t slash = binaryPath.rfind('/');
  const std::string driverDir = slash == std::string::npos ? std::string("./") : binaryPath.substr(0, slash + 1);
  const std::string text = MachineIniText(MachineFolder(driverDir));

  ServiceFaults faults;
  if (const auto delay = FindProfileValue(text, "FAULTS", "SERVICE_START_MS")) {
    if (const auto ms = ParseMachineNumber(*delay)) faults.startDelayMs = *ms;
  }
  // 1 or 0, as every switch of machine.ini; anything else leaves the driver stoppable.
  const auto stopFails = FindProfileValue(text, "FAULTS", "SERVICE_STOP_FAIL");
  faults.stopFails = stopFails && ParseMachineNumber(*stopFails) == 1u;
  return faults;
}

}  // namespace zentrel::platform
