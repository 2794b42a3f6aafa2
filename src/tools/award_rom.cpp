// An Award-layout ROM: block 0 holds the checksum markers, the identification block and
// the data-area table; the checksummed range ends before the data areas, so a merge of
// kept areas leaves the checksum as it was.
#include <cstring>

#include "records/run_state.h"
#include "tools/rom_writer.h"

namespace zentrel::tools {
namespace {

constexpr uint32_t kLh5 = 0x2;         // "-lh5-": the checksummed range starts in its block
constexpr uint32_t kLayoutMarker = 0x100;  // "*BS1", then the type at +5 and options at +6
constexpr uint32_t kIdent = 0x200;
constexpr uint32_t kFlashModule = 0x400;
constexpr uint32_t kTable = 0x600;
constexpr uint32_t kEndMarker = 0x1000;  // "*BBSS*"
constexpr uint32_t kAreasBegin = 0xC000;

// Where the checksummed range ends for the marker's layout type and options; 0 for a
// type the check does not know.
uint32_t ChecksumEnd(uint8_t type, uint8_t options) {
  if (type == 5) {
    uint32_t end = (kEndMarker & 0xF0000) + 0xBFFD;
    if (options & 1) end -= 0x2000;
    if (options & 2) end -= 0x2000;
    return end;
  }
  if (type >= 6 && type <= 8) return (kEndMarker & 0xFF000) + 0xFFD;
  return 0;
}

// The serial text holds the model ID at +3 and +4; with a shorter model ID the text ends
// early so that the texts after it stay where the parser walks them.
std::string SerialText(const RomSpec& romSpec) {
  std::string text = Fixed(romSpec.serialNumber, 3, '0') + romSpec.modelId.substr(0, 2);
  if (romSpec.modelId.size() >= 2)
    text += Fixed(romSpec.serialNumber.size() > 3 ? romSpec.serialNumber.substr(3) : "", 8, '0');
  return text;
}

}  // namespace

bool BuildAwardRom(const CheckedSpec& checked, BuiltRom* out, std::string* error) {
  const RomSpec& romSpec = *checked.romSpec;
  if (romSpec.modelId.size() > 2) {
    *error = "an Award model ID has at most 2 characters";
    return false;
  }
  std::vector<uint8_t>& bytes = out->bytes;
  FillRom(checked, bytes);
  RomWriter writer(bytes);

  // Checksum markers.
  writer.Fill(0, 2, 0);
  writer.Text(kLh5, "-lh5-", false);
  writer.Text(kLayoutMarker, "*BS1", false);
  writer.Fill(kLayoutMarker + 4, 1, 0);
  writer.Fill(kLayoutMarker + 5, 1, romSpec.awardChecksumType);
  writer.Fill(kLayoutMarker + 6, 1, romSpec.awardChecksumOptions);
  writer.Text(kEndMarker, "*BBSS*", false);

  // Identification: serial text, a name, the two halves of the version, MMDDYY.
  const size_t blank = romSpec.version.find(' ');
  const std::string third = romSpec.version.substr(0, blank);
  const std::string fourth = blank == std::string::npos ? "" : romSpec.version.substr(blank + 1);
  const std::string serial = SerialText(romSpec);
  const std::string mmddyy = Pick(romSpec.releaseDate, {0, 1, 3, 4, 6, 7});
  writer.Text(kIdent, "T!ID", false);
  writer.Fill(kIdent + 4, 12, 0);
  uint64_t text = kIdent + 16;
  for (const std::string& part : {serial, std::string("BIOS"), third, fourth, mmddyy}) {
    writer.Text(text, part);
    text += part.size() + 1;
  }
  if (text > kFlashModule) {
    *error = "the identification texts are too long";
    return false;
  }
  writer.Text(kFlashModule, "T!FR", false);

  // Data areas and their table.
  AreaAllocator allocator;
  AddAreaRanges(checked, allocator, kAreasBegin, kBlockSize, {});
  std::vector<TableEntry> entries;
  if (romSpec.bootBlock) {
    entries.push_back({"T!B0", "", checked.physicalAddress + checked.topBlock * kBlockSize, kBlockSize});
  }
  for (const std::string& name : checked.areas) {
    const uint32_t length = AreaLength(romSpec, name);
    uint32_t offset = 0;
    if (!allocator.Take(length, &offset)) {
      *error = "the data areas do not fit below the boot block";
      return false;
    }
    writer.Fill(offset, length, romSpec.areaFill);
    entries.push_back({name == "dmiArea" ? "T!DM" : "T!NV", name, checked.physicalAddress + offset, length});
  }
  const bool outside = romSpec.broken & broken::kAreasOutside;
  if (outside) PointOutside(checked, entries);
  const bool truncated = romSpec.broken & broken::kTruncatedTable;
  const uint64_t tableAt = truncated ? checked.size - 16 : kTable;
  WriteDataAreaTable(writer, tableAt, entries);

  bool bootEntryWhole = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TableEntry& e = entries[i];
    const bool whole = tableAt + 8 + 12 * (i + 1) <= checked.size;
    if (e.area.empty()) {
      bootEntryWhole = whole;
      continue;
    }
    out->areas[e.area] = {e.address - checked.physicalAddress, e.length};
    const uint32_t bit = e.area == "dmiArea" ? status::kFoundDmi : status::kFoundEscd;
    if (whole) out->foundBits |= bit;
    if (whole && outside) out->outsideBits |= bit;
  }

  // The checksum byte follows the checksummed range [start, end].
  const uint32_t end = ChecksumEnd(romSpec.awardChecksumType, romSpec.awardChecksumOptions);
  if (end != 0) {
    const uint32_t start = kLh5 & 0xF0000;
    uint32_t sum = 0;
    for (uint32_t i = start; i <= end; ++i) sum += bytes[i];
    uint8_t checksum = static_cast<uint8_t>(sum);
    if (romSpec.broken & broken::kBadChecksum) ++checksum;
    bytes[end + 1] = checksum;
    out->checksumByteOffset = end + 1;
  }

  out->flashModuleOffset = kFlashModule;
  out->serialOffset = kIdent + 16;
  out->serialText = serial;
  out->modelId = romSpec.modelId;
  out->version = (third + " " + fourth).substr(0, 31);
  out->releaseDateText = romSpec.releaseDate;
  out->releaseDate = LeadingNumber(Pick(romSpec.releaseDate, {6, 7, 0, 1, 3, 4, 6, 7}));
  out->bootBlockPresent = romSpec.bootBlock && bootEntryWhole;
  return true;
}

}  // namespace zentrel::tools
