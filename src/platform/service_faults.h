// Faults of the emulated machine that shape how its driver service behaves. They are
// read from machine.ini (section FAULTS) in the machine folder of the driver binary.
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

// "1500" or "0x5DC"; nullopt-like false for anything else.
bool ParseFaultNumber(const std::string& text, uint32_t* value);

}  // namespace zentrel::platform
