// machine.ini as the kernel driver reads it: the same keys, defaults and rules as the
// Linux module's description of its machine (platform/machine/machine_config.h), held
// in fixed-size fields. Read once when the driver starts.
#pragma once

#include <stdint.h>

#include "driver/kernel/sha256_digest.h"

namespace zentrel::kernel {

// A request title FAULTS FAIL_REQUEST lists, with the error its call fails with.
struct FaultEntry {
  char title[32];
  uint32_t error;
};

struct MachineDescription {
  static constexpr uint32_t kMostFaults = 32;
  // The firmware writes at most this much of the ROM type text, its NUL included.
  static constexpr uint32_t kRomTypeCapacity = 27;

  // [MACHINE]
  char romFile[256] = "rom.bin";
  bool hasPhysicalAddress = false;
  uint32_t physicalAddress = 0;
  bool hasFlags = false;
  uint8_t flags = 0;
  char romType[kRomTypeCapacity] = {};
  uint32_t fSegment = 0xF0000;
  bool hasLockBitBase = false;
  uint32_t lockBitBase = 0;
  uint32_t romInfoEbx = 0;
  // [FIRMWARE]
  bool supported = true;
  bool romInfo = true;
  uint8_t romInfoAh = 0;
  bool zsbi = true;
  bool brand = false;
  // SETUP_PASSWORD_SHA256 present: a password is set; a value that is not 64 hex digits
  // leaves it set with no digest, so that no key matches.
  bool setupPasswordSet = false;
  bool hasSetupDigest = false;
  Digest setupDigest = {};
  uint8_t programAh = 0;
  // [FLASH] BACKEND: only the ROM file is reached from the kernel.
  bool emulatedBackend = true;
  // [FAULTS]
  FaultEntry faults[kMostFaults] = {};
  uint32_t faultCount = 0;
  uint32_t serviceStartMs = 0;
  uint32_t programMs = 0;
  bool hasCorruptWrite = false;
  uint32_t corruptWrite = 0;
  bool hasCorruptRestore = false;
  uint32_t corruptRestore = 0;

  // The error a request of this title fails with, or 0 when it is served.
  uint32_t FaultFor(const char* title) const;
};

// The description from machine.ini's bytes (any bytes); missing or bad values keep
// their defaults.
void ParseMachineDescription(const char* text, uint32_t size, MachineDescription* description);

}  // namespace zentrel::kernel
