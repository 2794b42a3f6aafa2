// machine.ini and the files of an emulated machine's folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/text/ascii_case.h"
#include "tools/password_keys.h"
#include "tools/rom_builder.h"

namespace zentrel::tools {
namespace {

// Keys sit in a vector rather than a map, so they come out in the order they were added.
// MachineIniText also reaches sections by position: 0 must stay MACHINE and 1 must stay FIRMWARE.
struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Replaces SECTION.KEY in place, or adds it (and its section) at the end.
bool Set(std::vector<Section>& sections, const std::string& name, const std::string& value) {
  // The split is at the first dot, so "A.B.C" means key "B.C" in section "A". A name with no dot,
  // or with nothing before or after it (".KEY", "SECTION."), is refused and leaves the sections
  // unchanged.
  const size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return false;
  const std::string section = name.substr(0, dot);
  const std::string key = name.substr(dot + 1);
  for (Section& s : sections) {
    // Matching ignores case, so "machine.flags" replaces the value of FLAGS in MACHINE instead of
    // adding a second entry. The spelling already in the list is kept.
    if (!platform::EqualsIgnoringCase(s.name, section)) continue;
    for (auto& [k, v] : s.keys) {
      if (platform::EqualsIgnoringCase(k, key)) {
        v = value;
        return true;
      }
    }
    s.keys.emplace_back(key, value);
    return true;
  }
  sections.push_back({section, {{key, value}}});
  return true;
}

// The stream is closed before it is tested, because buffered bytes may fail only when they are
// flushed. A file that could not be opened fails the same test. The error pointer must not be null
// here; WriteMachineFolder sees to that.
bool WriteFile(const std::filesystem::path& path, const void* data, size_t size, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

struct DummyChip {
  const char* name;       // as the dummy programmer's emulate= names it
  uint32_t size;
  const char* probeName;  // as flashrom's chip list names it
};
constexpr DummyChip kDummyChips[] = {
    {"VARIABLE_SIZE", 0, ""}, {"SST25VF032B", 0x400000, "SST25VF032B"}, {"W25Q128FV", 0x1000000, "W25Q128.V"}};

const char* ProbeName(const std::string& chip) {
  for (const DummyChip& known : kDummyChips) {
    if (chip == known.name) return known.probeName;
  }
  return "";
}

// The chip's size for a ROM of romSize bytes; nullopt with a reason when it cannot hold it.
std::optional<uint32_t> ChipSizeFor(const MachineSpec& machine, uint32_t romSize, std::string* error) {
  const std::optional<uint32_t> fixed = DummyChipSize(machine.chip);
  if (!fixed) {
    *error = "the dummy programmer emulates no chip " + machine.chip + " (VARIABLE_SIZE, SST25VF032B or W25Q128FV)";
    return std::nullopt;
  }
  const uint32_t size = *fixed != 0 ? *fixed : machine.chipSize.value_or(romSize);
  if (size < romSize) {
    *error = "a chip of " + std::to_string(size) + " bytes cannot hold a ROM of " + std::to_string(romSize);
    return std::nullopt;
  }
  return size;
}

}  // namespace

// The comparison is case-sensitive. A known chip may return 0, so callers must test whether there
// is a value, not whether it is non-zero.
std::optional<uint32_t> DummyChipSize(const std::string& chip) {
  for (const DummyChip& known : kDummyChips) {
    if (chip == known.name) return known.size;
  }
  return std::nullopt;
}

bool MachineIniText(const MachineSpec& machine, const BuiltRom& rom, std::string* text, std::string* error) {
  const RomSpec& romSpec = machine.rom;
  const uint32_t flags = machine.flags ? *machine.flags
                                       : LayoutFlags(romSpec.layout) | (machine.powerCheck ? layout::kPowerCheck : 0);
  const uint32_t lockBitBase = machine.lockBitBase ? *machine.lockBitBase : rom.physicalAddress - 0x400000 + 2;
  std::vector<Section> sections = {
      {"MACHINE",
       {{"ROM", machine.romFile},
        {"PHYSICAL_ADDRESS", Hex(rom.physicalAddress)},
        {"FLAGS", Hex(flags)},
        {"ROM_TYPE", machine.romType.value_or("SST 49LF008A")},
        {"F_SEGMENT", Hex(machine.fSegment)},
        {"LOCK_BIT_BASE", Hex(lockBitBase)},
        {"ROM_INFO_EBX", Hex(machine.romInfoEbx)},
        {"PLATFORM", machine.platform}}},
      {"FIRMWARE",
       {{"SUPPORTED", machine.supported ? "1" : "0"},
        {"ROM_INFO", machine.romInfo ? "1" : "0"},
        {"ROM_INFO_AH", Hex(machine.romInfoAh)},
        {"ZSBI", machine.zsbi ? "1" : "0"},
        {"BRAND", machine.brand ? "1" : "0"}}},
      {"POWER",
       {{"AC_LINE", std::to_string(machine.acLine)},
        {"BATTERY_PERCENT", std::to_string(machine.batteryPercent)},
        {"BATTERY_FLAG", std::to_string(machine.batteryFlag)}}},
      {"SMBIOS", {{"BIOS_VERSION", machine.biosVersion ? *machine.biosVersion : romSpec.version}}},
      {"FAULTS",
       {{"FAIL_REQUEST", machine.failRequest},
        {"SERVICE_START_MS", std::to_string(machine.serviceStartMs)},
        {"PROGRAM_MS", std::to_string(machine.programMs)}}},
  };
  // The digest of the keys exactly as the password dialog records them on this machine.
  if (machine.setupPasswordSha256) {
    sections[1].keys.emplace_back("SETUP_PASSWORD_SHA256", *machine.setupPasswordSha256);
  } else if (machine.setupPassword) {
    sections[1].keys.emplace_back("SETUP_PASSWORD_SHA256",
                                  Sha256Hex(RecordedPasswordKeys(*machine.setupPassword, flags, machine.brand)));
  }
  sections[1].keys.emplace_back("PROGRAM_AH", Hex(machine.programAh));
  if (machine.backend == "flashrom") {
    // The chip tells its name, and its contents the layout, unless they are given.
    std::vector<std::pair<std::string, std::string>>& keys = sections[0].keys;
    std::erase_if(keys, [&](const auto& key) {
      return key.first == "ROM" || (key.first == "ROM_TYPE" && !machine.romType) ||
             (key.first == "FLAGS" && !machine.flags && !machine.powerCheck);
    });
    const std::optional<uint32_t> chipSize = ChipSizeFor(machine, static_cast<uint32_t>(rom.bytes.size()), error);
    if (!chipSize) return false;
    std::string programmer = "dummy:emulate=" + machine.chip;
    if (machine.chip == "VARIABLE_SIZE") programmer += ",size=" + std::to_string(*chipSize);
    programmer += std::string(",image=") + kChipImageName;
    Section flash{"FLASH", {{"BACKEND", "flashrom"}, {"PROGRAMMER", programmer}}};
    if (machine.chip != "VARIABLE_SIZE") flash.keys.emplace_back("CHIP", ProbeName(machine.chip));
    if (*chipSize != rom.bytes.size()) flash.keys.emplace_back("SIZE", Hex(static_cast<uint32_t>(rom.bytes.size())));
    sections.push_back(flash);
  } else if (machine.backend != "emulated") {
    *error = "the back end is emulated or flashrom, not " + machine.backend;
    return false;
  }
  for (const auto& [name, value] : machine.extra) {
    if (!Set(sections, name, value)) {
      *error = "a key must be given as SECTION.KEY: " + name;
      return false;
    }
  }
  text->clear();
  for (const Section& section : sections) {
    if (!text->empty()) *text += "\n";
    *text += "[" + section.name + "]\n";
    for (const auto& [key, value] : section.keys) *text += key + "=" + value + "\n";
  }
  return true;
}

// Both ROMs and the ini text are made in memory before the folder is touched, so a bad
// specification leaves nothing on disk. A write that fails later can leave the files written
// before it.
bool WriteMachineFolder(const std::string& folder, const MachineSpec& machine, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  BuiltRom rom;
  if (!BuildRom(machine.rom, &rom, error)) return false;
  BuiltRom newer;
  if (machine.writeNewImage) {
    const RomSpec newSpec = machine.newImage ? *machine.newImage : NewerImageOf(machine.rom);
    if (!BuildRom(newSpec, &newer, error)) return false;
  }
  std::string ini;
  if (!MachineIniText(machine, rom, &ini, error)) return false;

  std::error_code failure;
  // The error_code form reports a failure here instead of throwing it. A folder that already
  // exists is not an error.
  std::filesystem::create_directories(folder, failure);
  if (failure) {
    *error = "cannot create " + folder + ": " + failure.message();
    return false;
  }
  const std::filesystem::path dir(folder);
  if (!WriteFile(dir / "machine.ini", ini.data(), ini.size(), error)) return false;
  if (machine.backend == "flashrom") {
    // An erased chip with the ROM in its top bytes.
    const std::optional<uint32_t> chipSize = ChipSizeFor(machine, static_cast<uint32_t>(rom.bytes.size()), error);
    if (!chipSize) return false;
    std::vector<uint8_t> chip(*chipSize, 0xFF);
    // ChipSizeFor has ensured that the chip is at least as large as the ROM, so the start stays
    // inside the buffer. With a 4 MiB chip and a 1 MiB ROM the copy begins at offset 0x300000.
    std::copy(rom.bytes.begin(), rom.bytes.end(), chip.end() - static_cast<std::ptrdiff_t>(rom.bytes.size()));
    if (!WriteFile(dir / kChipImageName, chip.data(), chip.size(), error)) return false;
  } else if (!WriteFile(dir / machine.romFile, rom.bytes.data(), rom.bytes.size(), error)) {
    return false;
  }
  // The newer image is written as a plain ROM with either back end, never padded to the chip's
  // size.
  if (machine.writeNewImage && !WriteFile(dir / "new.bin", newer.bytes.data(), newer.bytes.size(), error)) {
    return false;
  }
  return true;
}

}  // namespace zentrel::tools
