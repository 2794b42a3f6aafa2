// The description of the flash ROM (where it lies, how large it is, its layout bits)
// and the read of its contents. Both expect the flash device to be open.
#pragma once

#include <cstdint>

#include "records/bios_image.h"

namespace zentrel {

// The most 64 KiB blocks a ROM may have: the lock-bit table has one entry per block.
constexpr uint32_t kMaxRomBlocks = 65;
constexpr uint32_t kRomBlockSize = 0x10000;

// Fills rom's physicalAddress, size, flags, lockBitTable, romTypeText, fSegmentAddress
// and (NT) romInfoEbx from the firmware, or from the settings (forceReadIni, or the
// RUNNEWMODULE fallback, both of which set RunStatus 0x40000). The record is lent to
// the driver, since the firmware writes into it.
bool GetROMInfo(BiosImage& rom);

// Reads length bytes of the ROM at physicalAddress into destination, which must lie in
// a buffer lent to the driver (NT) or have room for length bytes (9x). Stores the word
// the read hands back in RomInfo.romDataAddress.
bool GetROMData(uint32_t physicalAddress, uint32_t length, uint8_t* destination);

}  // namespace zentrel
