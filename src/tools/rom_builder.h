// Sample ROMs and emulated machines of the three layouts: what zentrel-mkrom writes, and
// what tests build in memory. A built ROM carries every tag and data area its layout
// knows, at places the result reports, so that a test can check the parser, the merge,
// verification and the information lists against known offsets.
//
// Where things go (B = the signature block of a Corvane ROM, T = the top block):
//   every layout  T (the top 64 KiB) is the boot block: filled with bootBlockFill, and no
//                 data area is placed in it (a one-block ROM has nothing else, so there
//                 the areas share it);
//   Corvane       B + 0x08 "T!F0"; B + 0x2F a byte that makes the whole ROM sum to 0
//                 modulo 256; B + 0x34 -> B + 0x41 -> B + 0x100 the identification text
//                 (serial, model ID at +3, date digits YYMMDD at +13); B + 0x200 "T!MI"
//                 index ("DMT!", "BUT!"); B + 0x1000 "T!FR"; areas from B + 0x2000, each
//                 tagged one starting with its tag and length; B + 0xE005 the version;
//                 B + 0xFFF5 the date; T + 0x10 "T!B0". B is the block below T unless
//                 f0Block (or a broken variant) says otherwise.
//   Award         block 0: "-lh5-" at 2, "*BS1" at 0x100, "T!ID" at 0x200, "T!FR" at 0x400,
//                 "Z!DA" at 0x600, "*BBSS*" at 0x1000, the checksum byte where the
//                 checksum type puts it; areas from 0xC000 (outside the checksummed range).
//   Phoenix       block 0: "DEVEL" at 0x105, "BCPSYS" at 0x203, "T!ID" at 0x1000,
//                 "T!FR" at 0x2000, "Z!DA" at 0x3000; areas from 0x4000.
// Areas that do not fit in block 0 (or below B + 0xE000) continue in the next blocks
// that are neither B nor T. An area holds areaFill bytes, except its tag and length
// (Corvane tagged areas), "_SM_" (the anchor), or "$DMI" / "$BUC" (Corvane index areas,
// whose first four bytes the merge compares).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/bios_image.h"

namespace zentrel::tools {

// Broken variants, for the failure paths of verification, the merge and the parsers.
namespace broken {
constexpr uint32_t kBadChecksum = 0x1;    // Corvane: bytes do not sum to 0; Award: wrong checksum byte
constexpr uint32_t kNoSignature = 0x2;    // Corvane: no "T!F0" in any block (B is then block 0)
constexpr uint32_t kTruncatedTable = 0x4; // the "Z!DA" table (Corvane: the "T!MI" index) stands
                                          // in the last 16 bytes of the ROM (Corvane: of block B,
                                          // and B is then T), its entries running past the end
constexpr uint32_t kAreasOutside = 0x8;   // table entries point outside the ROM: even entries run
                                          // past its end, odd ones lie below the physical address
}  // namespace broken

// How a Corvane ROM locates its DMI data.
enum class CorvaneDmi {
  ModuleIndex,  // "T!MI" with a "DMT!" entry (and "BUT!" for the BU code)
  SmAnchor,     // an "_SM_" anchor and no module index at all (so no BU code area)
};

struct RomSpec {
  layout::Kind layout = layout::Kind::Corvane;
  uint32_t blocks = 16;                     // 64 KiB blocks, 1..65
  std::optional<uint32_t> physicalAddress;  // default: 4 GiB - size (the top of the address space)
  std::string modelId = "ZT";               // Corvane and Award keep 2 characters, Phoenix 3
  std::string version = "V1.20";            // Award: third and fourth text split at the first blank
  std::string releaseDate = "03/16/09";     // MM/DD/YY
  std::string buildTime = "10:20:30";       // HH:MM:SS (Phoenix)
  std::string serialNumber = "ZSN00001234";  // Corvane and Award use 11 characters, Phoenix 5
  uint8_t areaFill = 0xA5;       // every byte of the data areas that is not a tag or length
  uint8_t codeFill = 0xFF;       // bytes outside the boot block that belong to nothing
  uint8_t bootBlockFill = 0xB0;  // bytes of the boot block that belong to nothing
  // The areas to write, by field name ("dmiArea", "passwordArea", ...); nullopt: every
  // area the layout knows (AreasOf). A name the layout does not know is an error.
  std::optional<std::set<std::string>> areas;
  std::map<std::string, uint32_t> areaLengths;  // overrides of DefaultAreaLength
  bool bootBlock = true;  // Corvane "T!B0", Award "T!B0" entry, Phoenix byte T!ID + 8
  CorvaneDmi corvaneDmi = CorvaneDmi::ModuleIndex;
  std::optional<uint32_t> f0Block;  // Corvane signature block; default blocks - 2 (0 for 1 block)
  uint8_t awardChecksumType = 6;     // the "*BS1" layout type, 5..8
  uint8_t awardChecksumOptions = 0;  // its two option bits (type 5 only moves the end)
  uint32_t broken = 0;               // broken:: bits
};

// Defaults that read well for a layout: model ID, version and serial number of its kind.
RomSpec DefaultRomSpec(layout::Kind kind);

// The newer image of the same machine: same layout, size, address and model ID; a later
// date, a higher version, and other fill bytes in every area, in the code and in the
// boot block, so that a kept area, a written block and a kept boot block all show.
RomSpec NewerImageOf(const RomSpec& rom);

// The data areas a layout knows, by field name, in a fixed order.
std::vector<std::string> AreasOf(layout::Kind kind);
uint32_t DefaultAreaLength(layout::Kind kind, const std::string& area);

// The layout bits of the DL byte (0x08 Award, 0x10 Phoenix, 0 Corvane).
uint32_t LayoutFlags(layout::Kind kind);
uint32_t PhysicalAddressOf(const RomSpec& romSpec);

struct AreaPlacement {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// A built ROM and what the parser of its layout must find in it.
struct BuiltRom {
  std::vector<uint8_t> bytes;
  uint32_t physicalAddress = 0;
  uint32_t flags = 0;  // layout bits
  // Every area written, by field name, at its offset from the first byte. For the
  // kAreasOutside variant this is where the table points (outside); such areas are
  // found all the same (their table named them) and also in outsideBits.
  std::map<std::string, AreaPlacement> areas;
  uint32_t flashModuleOffset = 0;  // the "T!FR" tag
  uint32_t bootBlockOffset = 0;    // first byte of the top block
  uint32_t f0Block = 0;            // Corvane
  uint32_t checksumByteOffset = 0; // Corvane: the byte that zeroes the sum; Award: the checksum byte
  // The identification as the parser reads it.
  uint32_t serialOffset = 0;
  std::string serialText;
  std::string modelId;
  std::string version;
  std::string releaseDateText;
  uint32_t releaseDate = 0;
  std::string buildTimeText;  // Phoenix
  uint32_t buildTime = 0;     // Phoenix
  bool bootBlockPresent = false;
  uint32_t foundBits = 0;  // the RunStatus found bits of the areas (Phoenix: once an image is loaded)
  uint32_t outsideBits = 0;  // the found bits of those the table places outside the ROM
};

// Builds the ROM; false with a reason for a RomSpec that cannot be built (blocks outside
// 1..65, an unknown area, areas that do not fit below the boot block, bad date text).
bool BuildRom(const RomSpec& romSpec, BuiltRom* out, std::string* error);

// The emulated machine: machine.ini, the ROM file and new.bin.
struct MachineSpec {
  RomSpec rom;
  std::optional<RomSpec> newImage;  // default NewerImageOf(rom)
  bool writeNewImage = true;
  std::string romFile = "rom.bin";
  // [MACHINE]
  std::optional<uint32_t> flags;  // the DL byte; default LayoutFlags(layout) | (powerCheck ? 0x02 : 0)
  bool powerCheck = false;
  std::optional<std::string> romType;  // default "SST 49LF008A"; a chip: its own name
  uint32_t fSegment = 0xF0000;
  std::optional<uint32_t> lockBitBase;  // default physical address - 0x400000 + 2 (register space)
  uint32_t romInfoEbx = 0;
  std::string platform = "NT";  // NT or 9x
  // [FIRMWARE]
  bool supported = true;
  bool romInfo = true;
  uint32_t romInfoAh = 0;
  bool zsbi = true;
  bool brand = false;
  std::optional<std::string> setupPassword;        // typed text, hashed as the dialog records it
  std::optional<std::string> setupPasswordSha256;  // or the digest itself (hex)
  uint32_t programAh = 0;
  // [POWER]
  int acLine = 1;
  int batteryPercent = 100;
  int batteryFlag = 1;
  // [SMBIOS]
  std::optional<std::string> biosVersion;  // default: the ROM's version
  // [FAULTS]
  std::string failRequest;
  uint32_t serviceStartMs = 0;
  uint32_t programMs = 0;
  // [FLASH]: emulated (the ROM file) or flashrom (flashrom's dummy programmer with a chip
  // image, chip.bin, holding the ROM in its top bytes)
  std::string backend = "emulated";
  std::string chip = "VARIABLE_SIZE";  // the dummy programmer's emulated chip
  std::optional<uint32_t> chipSize;    // VARIABLE_SIZE: the chip's size (default: the ROM's)
  // Further keys, "SECTION.KEY" -> value; they replace a key above or add one.
  std::vector<std::pair<std::string, std::string>> extra;
};

// The text of machine.ini for a machine whose ROM was built as rom.
bool MachineIniText(const MachineSpec& machine, const BuiltRom& rom, std::string* text,
                    std::string* error);

// The chips the dummy programmer emulates that a machine can name, with their sizes
// (VARIABLE_SIZE: 0, any size of whole blocks).
std::optional<uint32_t> DummyChipSize(const std::string& chip);
// The name of the chip image of a flashrom machine.
constexpr const char* kChipImageName = "chip.bin";

// Creates folder if needed and writes machine.ini, the ROM file (a flashrom machine:
// the chip image) and (unless writeNewImage is false) new.bin.
bool WriteMachineFolder(const std::string& folder, const MachineSpec& machine, std::string* error);

}  // namespace zentrel::tools
