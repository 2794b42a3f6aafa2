// Faults of the emulated machine that shape how its driver service behaves. They are
// read from machine.ini (section FAULTS) in the machine folder of the driver binary,
// afresh at each start and stop, so that a test may change them between calls.
#pragma once

#include <cstdint>
#include <string>

namespace zentrel::platform {

struct ServiceFaults {
  // SERVICE_START_MS: how long a start stays pending before the driver runs.
  uint32_t startDelayMs = 0;
  // SERVICE_STOP_FAIL=1: the driver refuses to stop.
  bool stopFails = false;
};

// Faults for the driver at `binaryPath`; none when the machine has no machine.ini.
ServiceFaults ReadServiceFaults(const std::string& binaryPath);

}  // namespace zentrel::platform
