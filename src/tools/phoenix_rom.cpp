// A Phoenix-layout ROM: the "DEVEL" and "BCPSYS" markers off the 16-byte grid, and the
// identification block, flash module and data-area table that a parse reads once an
// image has been loaded.
#include <cstring>

#include "records/run_state.h"
#include "tools/rom_writer.h"

namespace zentrel::tools {
namespace {

constexpr uint32_t kModelMarker = 0x105;  // "DEVEL"
constexpr uint32_t kDateMarker = 0x203;   // "BCPSYS": date at +15, time at +24
constexpr uint32_t kIdent = 0x1000;       // "T!ID": boot block flag at +8, block at +16, version at +32
constexpr uint32_t kFlashModule = 0x2000;
constexpr uint32_t kTable = 0x3000;
// Allocation of data areas starts here, above the fixed structures, so that an area cannot
// overwrite the markers, the identification block or a table at its normal place.
constexpr uint32_t kAreasBegin = 0x4000;

// Ties an area's field name to the tag its table entry carries and to the found bit expected from
// a parse.
struct TableTag {
  const char* name;
  const char* tag;
  uint32_t foundBit;
};
constexpr TableTag kTableTags[] = {
    {"invertEepromArea", "T!KA", status::kFoundInvertEeprom},
    {"passwordArea", "T!PS", status::kFoundPassword},
    {"scPasswordArea", "T!SC", status::kFoundScPassword},
    {"escdArea", "T!ES", status::kFoundEscd},
    {"kbcArea", "T!KB", status::kFoundKbc},
    {"bbvlArea", "T!MP", status::kFoundBbvl},
    {"fingerprintArea", "T!PF", status::kFoundFingerprint},
    {"masterLogoArea", "T!42", status::kFoundMasterLogo},
    {"slaveLogoArea", "T!43", status::kFoundSlaveLogo},
    {"hdcpKeyArea", "T!HK", status::kFoundHdcpKey},
    {"eventLogArea", "T!EL", status::kFoundEventLog},
    {"slpDataArea", "T!SL", status::kFoundSlpData},
};

// The fallback to the first entry only gives the function a value to return: CheckSpec admits no
// area name outside the Phoenix defaults, and each of those has a row here.
const TableTag& TagOf(const std::string& name) {
  for (const TableTag& tag : kTableTags) {
    if (name == tag.name) return tag;
  }
  return kTableTags[0];
}

}  // namespace

bool BuildPhoenixRom(const CheckedSpec& checked, BuiltRom* out, std::string* error) {
  const RomSpec& romSpec = *checked.romSpec;
  if (romSpec.modelId.size() > 3) {
    *error = "a Phoenix model ID has at most 3 characters";
    return false;
  }
  std::vector<uint8_t>& bytes = out->bytes;
  FillRom(checked, bytes);
  RomWriter writer(bytes);
  const std::string model = Fixed(romSpec.modelId, 3, '\0');

  writer.Text(kModelMarker, "DEVEL", false);
  writer.Text(kModelMarker + 5, model, false);
  writer.Text(kDateMarker, "BCPSYS", false);
  writer.Fill(kDateMarker + 6, 9, 0);
  writer.Text(kDateMarker + 15, romSpec.releaseDate);
  writer.Text(kDateMarker + 24, romSpec.buildTime);

  const std::string serial = Fixed(romSpec.serialNumber, 5, '0');
  writer.Text(kIdent, "T!ID", false);
  writer.Fill(kIdent + 4, 28, 0);
  writer.Fill(kIdent + 8, 1, romSpec.bootBlock ? 1 : 0);
  writer.Text(kIdent + 16, serial, false);
  writer.Text(kIdent + 21, model, false);
  const std::string version = romSpec.version.substr(0, 31);
  writer.Text(kIdent + 32, version);
  writer.Text(kFlashModule, "T!FR", false);

  AreaAllocator allocator;
  AddAreaRanges(checked, allocator, kAreasBegin, kBlockSize, {});
  std::vector<TableEntry> entries;
  for (const std::string& name : checked.areas) {
    const uint32_t length = AreaLength(romSpec, name);
    uint32_t offset = 0;
    if (!allocator.Take(length, &offset)) {
      *error = "the data areas do not fit below the boot block";
      return false;
    }
    writer.Fill(offset, length, romSpec.areaFill);
    entries.push_back({TagOf(name).tag, name, checked.physicalAddress + offset, length});
  }
  const bool outside = romSpec.broken & broken::kAreasOutside;
  if (outside) PointOutside(checked, entries);
  const bool truncated = romSpec.broken & broken::kTruncatedTable;
  const uint64_t tableAt = truncated ? checked.size - 16 : kTable;
  WriteDataAreaTable(writer, tableAt, entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TableEntry& e = entries[i];
    out->areas[e.area] = {e.address - checked.physicalAddress, e.length};
    const bool whole = tableAt + 8 + 12 * (i + 1) <= checked.size;
    if (whole) out->foundBits |= TagOf(e.area).foundBit;
    if (whole && outside) out->outsideBits |= TagOf(e.area).foundBit;
  }

  out->flashModuleOffset = kFlashModule;
  out->serialOffset = kIdent + 16;
  out->serialText = (serial + model).c_str();
  out->modelId = model.c_str();
  out->version = version;
  out->releaseDateText = romSpec.releaseDate;
  out->releaseDate = LeadingNumber(Pick(romSpec.releaseDate, {6, 7, 0, 1, 3, 4}));
  out->buildTimeText = romSpec.buildTime;
  out->buildTime = LeadingNumber(Pick(romSpec.buildTime, {0, 1, 3, 4, 6, 7}));
  // A parse after a load counts the boot block as present whatever the flag byte says.
  out->bootBlockPresent = true;
  return true;
}

}  // namespace zentrel::tools
