// machine.ini: the description of an emulated notebook (its ROM, its firmware's
// answers, its power state and the faults to inject). Read by the driver module and by
// the platform facilities of the updater (platform flavour, power, restart). Numbers
// are decimal or 0x-hexadecimal; a missing or bad value gives the key's default.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/atomic_file.h"

namespace zentrel::platform {

enum class MachinePlatform { Nt, Windows9x };

struct MachineConfig {
  // [MACHINE]
  std::string romFile = "rom.bin";          // ROM: a plain file name inside the machine folder
  std::optional<uint32_t> physicalAddress;  // PHYSICAL_ADDRESS; default: 4 GiB - the ROM's size
  std::optional<uint8_t> flags;             // FLAGS: the DL byte of GetROMInfo (0; a chip: recognised)
  std::string romType;                      // ROM_TYPE (empty; a chip: its vendor and name)
  uint32_t fSegment = 0xF0000;              // F_SEGMENT
  std::optional<uint32_t> lockBitBase;      // LOCK_BIT_BASE; default: physical address - 0x400000 + 2
  uint32_t romInfoEbx = 0;                  // ROM_INFO_EBX
  MachinePlatform platform = MachinePlatform::Nt;  // PLATFORM: NT or 9x
  // [FIRMWARE]
  bool supported = true;    // SUPPORTED
  bool romInfo = true;      // ROM_INFO: the firmware describes its ROM
  uint8_t romInfoAh = 0;    // ROM_INFO_AH: completion code of GetROMInfo
  bool zsbi = true;         // ZSBI
  bool brand = false;       // BRAND: AskIsTavikModel answers with the brand signature
  // SETUP_PASSWORD_SHA256: present means a setup password is set. A value that is not
  // 64 hex digits leaves the password set with no digest, so that no key matches it: a
  // typing error never opens a machine that was meant to be protected.
  bool setupPasswordSet = false;
  std::optional<std::array<uint8_t, 32>> setupPasswordSha256;
  uint8_t programAh = 0;    // PROGRAM_AH: non-zero fails programming without writing
  // [POWER]
  uint8_t acLine = 1;          // AC_LINE
  uint8_t batteryPercent = 100;  // BATTERY_PERCENT
  uint8_t batteryFlag = 1;     // BATTERY_FLAG
  // [SMBIOS]
  std::string biosVersion;  // BIOS_VERSION
  // [FLASH]
  std::string flashBackend = "emulated";  // BACKEND: emulated (the ROM file) or flashrom
  std::string programmer;                 // PROGRAMMER: flashrom's programmer string
  std::string chip;                       // CHIP: the chip name to probe for
  std::string region;                     // REGION: "offset:size" of the BIOS in the chip
  std::optional<uint32_t> flashSize;      // SIZE: the BIOS is the chip's top SIZE bytes
  // [FAULTS]
  std::string failRequest;      // FAIL_REQUEST: "Title[:error],..." as written
  uint32_t serviceStartMs = 0;  // SERVICE_START_MS
  uint32_t programMs = 0;       // PROGRAM_MS
  // CORRUPT_WRITE: the ROM offset of a byte the flash stores inverted when a programming
  // run writes it, while the request still reports success (what verification must catch).
  std::optional<uint32_t> corruptWrite;
  // CORRUPT_RESTORE: the same for the writes that put the part back after a failed one.
  std::optional<uint32_t> corruptRestore;
};

// The name of the description inside a machine folder.
constexpr const char* kMachineIniName = "machine.ini";
std::string MachineIniPath(const std::string& machineFolder);

// The description from the text of a machine.ini (any bytes): pure, for fuzzing.
MachineConfig ParseMachineConfig(std::string_view text);

// Reads machineFolder/machine.ini. False (and the defaults in *config) when the file
// does not exist or cannot be read; *read, when given, tells the two apart (Failed: a
// link, a FIFO, a folder or an unreadable file stands at the name).
bool LoadMachineConfig(const std::string& machineFolder, MachineConfig* config,
                       ReadResult* read = nullptr);

// The machine of the running updater: MachineFolder of the folder of ModuleFileName()
// (ZENTREL_MACHINE wins), with its trailing '/'.
std::string CurrentMachineFolder();
// Whether the run is on an emulated machine: ZENTREL_SYSTEM_ROOT or ZENTREL_MACHINE is
// set, or the machine folder beside flash.sys exists. Otherwise a system that has its
// own service manager and kernel driver is asked (system_driver.h).
bool EmulatedMachineNamed();

// A number as machine.ini writes it: decimal or 0x-hexadecimal, blanks around it
// allowed, at most 32 bits. Nullopt for anything else.
std::optional<uint32_t> ParseMachineNumber(std::string_view text);

}  // namespace zentrel::platform
