// The described machine: its machine.ini and the contents of its flash ROM, with the
// defaults that depend on the ROM filled in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine_config.h"

namespace zentrel::driver {

constexpr uint32_t kRomBlockSize = 0x10000;
constexpr uint32_t kMaxRomBlocks = 65;  // the firmware's lock-bit table has 65 entries

struct EmulatedMachine {
  std::string folder;  // with its trailing '/'; empty for a machine held in memory only
  platform::MachineConfig config;
  std::vector<uint8_t> rom;
  uint32_t physicalAddress = 0;  // where the ROM is mapped
  uint32_t lockBitBase = 0;      // lock-bit address of block 0

  uint32_t RomSize() const { return static_cast<uint32_t>(rom.size()); }
  uint32_t RomBlocks() const { return RomSize() / kRomBlockSize; }
  std::string RomPath() const { return folder + config.romFile; }
};

// Fills the addresses from the configuration (or their defaults) and checks that the
// machine can be emulated: a ROM of 1 to 65 whole 64 KiB blocks that ends at or below
// 4 GiB. False with a reason otherwise.
bool CompleteMachine(EmulatedMachine* machine, std::string* error);

// Reads folder/machine.ini (optional: defaults without it) and the ROM file it names.
bool LoadEmulatedMachine(const std::string& folder, EmulatedMachine* machine, std::string* error);

}  // namespace zentrel::driver
