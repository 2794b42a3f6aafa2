// The described machine: its machine.ini, with what depends on its flash part filled
// in (the ROM's size, its addresses, the layout flags and the ROM type text).
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine/machine_config.h"

namespace zentrel::driver {

class FlashChip;

constexpr uint32_t kRomBlockSize = 0x10000;
constexpr uint32_t kMaxRomBlocks = 65;  // the firmware's lock-bit table has 65 entries

struct EmulatedMachine {
  std::string folder;  // with its trailing '/'; empty for a machine held in memory only
  platform::MachineConfig config;
  uint32_t romSize = 0;          // the flash part's BIOS region
  uint32_t physicalAddress = 0;  // where the ROM is mapped
  uint32_t lockBitBase = 0;      // lock-bit address of block 0
  uint8_t flags = 0;             // FLAGS, else recognised from the part's contents
  std::string romType;           // ROM_TYPE, else the part's vendor and name

  uint32_t RomSize() const { return romSize; }
  uint32_t RomBlocks() const { return romSize / kRomBlockSize; }
  std::string RomPath() const { return folder + config.romFile; }
};

// Fills the size, addresses, flags and ROM type from the configuration and the part
// and checks that the machine can be emulated: a region of 1 to 65 whole 64 KiB blocks
// that ends at or below 4 GiB, and a layout the flags name or the contents show.
// False with a reason otherwise; *note tells which tag decided a recognised layout.
bool CompleteMachine(EmulatedMachine* machine, FlashChip& chip, std::string* note, std::string* error);

// Reads folder/machine.ini (optional: defaults without it); false with a reason when
// something other than a regular file stands at its name or it cannot be read.
bool DescribeMachine(const std::string& folder, EmulatedMachine* machine, std::string* error);

}  // namespace zentrel::driver
