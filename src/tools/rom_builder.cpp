/*
 * Prepares and checks the description of a sample ROM, then hands it to the builder of its layout.
 * BuildRom runs CheckSpec first, which resolves sizes, address and area order into a CheckedSpec,
 * sets the result fields common to the layouts, and leaves the contents to the layout's builder.
 * The Defaults tables supply the known area names, their order and their lengths to both the
 * checks and the builders. NewerImageOf derives a second description from a first one, which goes
 * through the same build.
 */
#include "tools/rom_builder.h"

#include <algorithm>

#include "tools/rom_writer.h"

namespace zentrel::tools {
namespace {

struct AreaDefault {
  const char* name;
  uint32_t length;
};

// The areas of each layout in the order they are placed, with lengths that fit below
// the boot block of a two-block ROM.
const std::vector<AreaDefault>& Defaults(layout::Kind kind) {
  static const std::vector<AreaDefault> corvane = {
      {"dmiArea", 0x800},         {"buCodeArea", 0x2000},       {"passwordArea", 0x40},
      {"scPasswordArea", 0x40},   {"invertEepromArea", 0x200},  {"masterLogoArea", 0x4000},
      {"slaveLogoArea", 0x2000},
  };
  static const std::vector<AreaDefault> award = {{"dmiArea", 0x1000}, {"escdArea", 0x2000}};
  static const std::vector<AreaDefault> phoenix = {
      {"invertEepromArea", 0x400}, {"passwordArea", 0x80},       {"scPasswordArea", 0x80},
      {"escdArea", 0x1000},        {"kbcArea", 0x2000},          {"bbvlArea", 0x1000},
      {"fingerprintArea", 0x800},  {"masterLogoArea", 0x2000},   {"slaveLogoArea", 0x1000},
      {"hdcpKeyArea", 0x200},      {"eventLogArea", 0x800},      {"slpDataArea", 0x100},
  };
  switch (kind) {
    case layout::Kind::Award: return award;
    case layout::Kind::Phoenix: return phoenix;
    case layout::Kind::Corvane: break;
  }
  return corvane;
}

// The next version: the last digit goes up by one, carrying into the digits before it.
std::string IncrementVersion(std::string version) {
  // "V1.20 ZT" becomes "V1.21 ZT": text after the last digit is left alone.
  size_t last = version.find_last_of("0123456789");
  if (last == std::string::npos) return version + "1";
  for (size_t i = last + 1; i-- > 0;) {
    if (version[i] < '0' || version[i] > '9') {
      // The carry ran out of digits, so the number grows by one place: "V1.99" has become "V1.00"
      // by now and turns into "V1.100".
      version.insert(i + 1, "1");
      return version;
    }
    if (version[i] != '9') {
      ++version[i];
      return version;
    }
    version[i] = '0';
  }
  // Reached when the nines go back to the very first character, as in "99", which becomes "100".
  return "1" + version;
}

std::string TwoDigits(uint32_t value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// A later MM/DD/YY: the next year, or when that would wrap, a later month or day.
std::string LaterDate(const std::string& date) {
  // Text of another length is passed on unchanged; CheckSpec refuses it when the ROM is built.
  if (date.size() != 8) return date;
  uint32_t month = LeadingNumber(date.substr(0, 2));
  uint32_t day = LeadingNumber(date.substr(3, 2));
  uint32_t year = LeadingNumber(date.substr(6, 2));
  // "03/16/09" becomes "03/16/10". A two-digit year cannot go past 99, so "03/16/99" becomes
  // "04/16/99" instead.
  if (year < 99) {
    ++year;
  } else if (month < 12) {
    ++month;
  } else if (day < 31) {
    ++day;
  }
  return TwoDigits(month) + "/" + TwoDigits(day) + "/" + TwoDigits(year);
}

}  // namespace

RomSpec DefaultRomSpec(layout::Kind kind) {
  RomSpec romSpec;
  romSpec.layout = kind;
  switch (kind) {
    case layout::Kind::Corvane:
      romSpec.modelId = "ZT";
      romSpec.version = "V1.20";
      romSpec.serialNumber = "ZSN00001234";
      break;
    case layout::Kind::Award:
      romSpec.modelId = "AW";
      romSpec.version = "V1.20 ZT";
      romSpec.serialNumber = "ASN00001234";
      break;
    case layout::Kind::Phoenix:
      romSpec.modelId = "PHX";
      romSpec.version = "V1.20";
      romSpec.serialNumber = "PSN01";
      break;
  }
  return romSpec;
}

RomSpec NewerImageOf(const RomSpec& rom) {
  RomSpec newer = rom;
  newer.version = IncrementVersion(rom.version);
  newer.releaseDate = LaterDate(rom.releaseDate);
  // Each fill differs from the old one whatever its value: the defaults 0xA5, 0xFF and 0xB0 become
  // 0x5A, 0xEE and 0xB1.
  newer.areaFill = static_cast<uint8_t>(~rom.areaFill);
  newer.codeFill = static_cast<uint8_t>(rom.codeFill ^ 0x11);
  newer.bootBlockFill = static_cast<uint8_t>(rom.bootBlockFill ^ 0x01);
  // The new image is built well-formed even when the machine's ROM is a broken variant.
  newer.broken = 0;
  return newer;
}

std::vector<std::string> AreasOf(layout::Kind kind) {
  std::vector<std::string> names;
  for (const AreaDefault& area : Defaults(kind)) names.push_back(area.name);
  return names;
}

uint32_t DefaultAreaLength(layout::Kind kind, const std::string& area) {
  for (const AreaDefault& known : Defaults(kind)) {
    if (area == known.name) return known.length;
  }
  return 0;
}

uint32_t AreaLength(const RomSpec& romSpec, const std::string& area) {
  const auto given = romSpec.areaLengths.find(area);
  // An override wins over the default; a name in neither map nor table gives 0.
  return given != romSpec.areaLengths.end() ? given->second : DefaultAreaLength(romSpec.layout, area);
}

uint32_t LayoutFlags(layout::Kind kind) {
  switch (kind) {
    case layout::Kind::Award: return layout::kAward;
    case layout::Kind::Phoenix: return layout::kPhoenix;
    case layout::Kind::Corvane: break;
  }
  return 0;
}

uint32_t PhysicalAddressOf(const RomSpec& romSpec) {
  if (romSpec.physicalAddress) return *romSpec.physicalAddress;
  // Sixteen blocks are 0x100000 bytes and give 0xFFF00000. The subtraction is done in 64 bits
  // because 4 GiB does not fit in 32.
  return static_cast<uint32_t>(0x100000000ull - static_cast<uint64_t>(romSpec.blocks) * kBlockSize);
}

bool CheckSpec(const RomSpec& romSpec, CheckedSpec* checked, std::string* error) {
  if (romSpec.blocks < 1 || romSpec.blocks > 65) {
    *error = "the number of 64 KiB blocks must be 1 to 65";
    return false;
  }
  // Only the pointer is kept, so romSpec must outlive checked.
  checked->romSpec = &romSpec;
  checked->size = romSpec.blocks * kBlockSize;
  checked->topBlock = romSpec.blocks - 1;
  checked->physicalAddress = PhysicalAddressOf(romSpec);
  // The sum is taken in 64 bits so that it cannot wrap. A ROM ending exactly at 4 GiB passes.
  if (static_cast<uint64_t>(checked->physicalAddress) + checked->size > 0x100000000ull) {
    *error = "the ROM would reach past the end of the 4 GiB address space";
    return false;
  }
  // The builders pick digits by fixed index, up to 7, so a shorter text would be read past its
  // end. Only the length is tested, not the digits or separators.
  if (romSpec.releaseDate.size() != 8) {
    *error = "the release date must be 8 characters, MM/DD/YY";
    return false;
  }
  if (romSpec.buildTime.size() != 8) {
    *error = "the build time must be 8 characters, HH:MM:SS";
    return false;
  }
  const std::vector<std::string> known = AreasOf(romSpec.layout);
  // Length overrides are checked even for areas that will not be written.
  for (const auto& [name, length] : romSpec.areaLengths) {
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      *error = "the layout has no area " + name;
      return false;
    }
  }
  checked->areas.clear();
  if (romSpec.areas) {
    for (const std::string& name : *romSpec.areas) {
      if (std::find(known.begin(), known.end(), name) == known.end()) {
        *error = "the layout has no area " + name;
        return false;
      }
    }
    // Walks the layout's list rather than the set, which is sorted by name, so areas keep their
    // placement order. An empty set gives a ROM without areas, unlike nullopt, which gives all of
    // them.
    for (const std::string& name : known) {
      if (romSpec.areas->count(name)) checked->areas.push_back(name);
    }
  } else {
    checked->areas = known;
  }
  return true;
}

bool BuildRom(const RomSpec& romSpec, BuiltRom* out, std::string* error) {
  std::string ignored;
  // Callers may pass null for error; the layout builders write through it without a test.
  if (!error) error = &ignored;
  CheckedSpec checked;
  // A refused description leaves *out as it was; a failure in a layout builder can leave it partly
  // filled.
  if (!CheckSpec(romSpec, &checked, error)) return false;
  *out = BuiltRom{};
  out->physicalAddress = checked.physicalAddress;
  out->flags = LayoutFlags(romSpec.layout);
  // Sixteen blocks make block 15 the top one, at 0xF0000.
  out->bootBlockOffset = checked.topBlock * kBlockSize;
  switch (romSpec.layout) {
    case layout::Kind::Award: return BuildAwardRom(checked, out, error);
    case layout::Kind::Phoenix: return BuildPhoenixRom(checked, out, error);
    case layout::Kind::Corvane: break;
  }
  return BuildCorvaneRom(checked, out, error);
}

}  // namespace zentrel::tools
