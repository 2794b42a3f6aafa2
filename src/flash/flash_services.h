// The firmware and system services the flash sequence calls: the device, the support
// test, the programming request with its read-back, the power test and the restart. They are reached
// through one table so that the sequence can also be driven without a machine.
#pragma once

#include <cstdint>

namespace zentrel {

struct FlashServices {
  bool (*openFlashDevice)();
  void (*closeFlashDevice)();
  bool (*zsbiCheck)(uint8_t* code, uint16_t* word);
  bool (*programFlashRom)();  // called on the worker thread
  bool (*checkPowerSupply)();
  bool (*rebootSystem)();
  bool (*shutdownSystem)();
  // The ROM read of the verification after a write, on the worker thread with the
  // device open: length bytes at a physical address into a buffer lent to the driver.
  bool (*readRom)(uint32_t physicalAddress, uint32_t length, uint8_t* destination);
};

// The table in use: the firmware layer's functions unless a test installed its own.
const FlashServices& ActiveFlashServices();

// Installs a table (null: the firmware layer's) and returns the previous one. Install
// it only while no flash sequence runs; every entry must be set.
const FlashServices* SetFlashServicesForTesting(const FlashServices* services);

}  // namespace zentrel
