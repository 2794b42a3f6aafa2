// A Corvane-layout ROM: the signature block B with the identification data and the
// module index, data areas marked by tags at 16-byte positions, and bytes that sum to 0
// modulo 256.
#include <cstring>

#include "records/run_state.h"
#include "tools/rom_writer.h"

namespace zentrel::tools {
namespace {

constexpr uint32_t kFirstPointer = 0x40;  // stored at B + 0x34
constexpr uint32_t kIdentText = 0x100;    // stored at B + kFirstPointer + 1
constexpr uint32_t kModuleIndex = 0x200;
constexpr uint32_t kFlashModule = 0x1000;
constexpr uint32_t kAreasBegin = 0x2000;
constexpr uint32_t kAreasEnd = 0xE000;
constexpr uint32_t kVersion = 0xE005;
constexpr uint32_t kDateText = 0xFFF5;
constexpr uint32_t kSumFixup = 0x2F;  // off the 16-byte grid, so it can never read as a tag
constexpr uint32_t kSmAnchorLength = 2048;

struct TaggedArea {
  const char* name;
  const char* tag;
  uint32_t lengthAt;  // where the 16-bit length follows the tag
  uint32_t foundBit;
};
constexpr TaggedArea kTaggedAreas[] = {
    {"passwordArea", "T!PS", 4, status::kFoundPassword},
    {"scPasswordArea", "T!SC", 4, status::kFoundScPassword},
    {"invertEepromArea", "T!KA", 4, status::kFoundInvertEeprom},
    {"masterLogoArea", "T!42", 9, status::kFoundMasterLogo},
    {"slaveLogoArea", "T!43", 9, status::kFoundSlaveLogo},
};

const TaggedArea* TaggedAreaOf(const std::string& name) {
  for (const TaggedArea& area : kTaggedAreas) {
    if (name == area.name) return &area;
  }
  return nullptr;
}

// The identification text: three characters of the serial number, the model ID (two
// characters, zero-padded), eight more characters of the serial number and the date
// digits YYMMDD, where the parser reads them (+3, +13).
std::string IdentText(const RomSpec& romSpec) {
  std::string text = Fixed(romSpec.serialNumber, 3, '0');
  text += Fixed(romSpec.modelId, 2, '\0');
  text += Fixed(romSpec.serialNumber.size() > 3 ? romSpec.serialNumber.substr(3) : "", 8, '0');
  text += Pick(romSpec.releaseDate, {6, 7, 0, 1, 3, 4});
  return text;
}

}  // namespace

bool BuildCorvaneRom(const CheckedSpec& checked, BuiltRom* out, std::string* error) {
  const RomSpec& romSpec = *checked.romSpec;
  const bool truncated = romSpec.broken & broken::kTruncatedTable;
  const bool outside = romSpec.broken & broken::kAreasOutside;
  uint32_t f0Block = checked.topBlock > 0 ? checked.topBlock - 1 : 0;
  if (truncated) f0Block = checked.topBlock;  // so the index runs past the end of the ROM
  // Without a signature the parser reads block 0: the identification goes there, so that
  // only the signature is missing.
  if (romSpec.broken & broken::kNoSignature) f0Block = 0;
  if (romSpec.f0Block) f0Block = *romSpec.f0Block;
  if (f0Block > checked.topBlock) {
    *error = "the signature block must be one of the ROM's blocks";
    return false;
  }
  if (romSpec.modelId.size() > 2) {
    *error = "a Corvane model ID has at most 2 characters";
    return false;
  }
  const uint32_t base = f0Block * kBlockSize;
  std::vector<uint8_t>& bytes = out->bytes;
  FillRom(checked, bytes);
  RomWriter writer(bytes);

  // Signature block and identification.
  if (!(romSpec.broken & broken::kNoSignature)) writer.Text(base + 8, "T!F0", false);
  writer.U16(base + 0x34, kFirstPointer);
  writer.U16(base + kFirstPointer + 1, kIdentText);
  const std::string ident = IdentText(romSpec);
  writer.Text(base + kIdentText, ident);
  writer.Text(base + kVersion, romSpec.version.substr(0, 31));
  writer.Text(base + kDateText, romSpec.releaseDate, false);
  writer.Text(base + kFlashModule, "T!FR", false);
  if (romSpec.bootBlock) writer.Text(checked.topBlock * kBlockSize + 0x10, "T!B0", false);

  // Data areas.
  AreaAllocator allocator;
  AddAreaRanges(checked, allocator, base + kAreasBegin, base + kAreasEnd, {});
  const bool useIndex = romSpec.corvaneDmi == CorvaneDmi::ModuleIndex;
  struct IndexEntry {
    const char* tag;
    const char* name;
  };
  std::vector<IndexEntry> index;
  for (const std::string& name : checked.areas) {
    if (name == "buCodeArea" && !useIndex) continue;  // the BU code is reached only by the index
    const bool smAnchor = name == "dmiArea" && !useIndex;
    const uint32_t length = smAnchor ? kSmAnchorLength : AreaLength(romSpec, name);
    const TaggedArea* tagged = TaggedAreaOf(name);
    if (tagged && (length < 16 || length > 0xFFFF)) {
      *error = "a Corvane " + name + " is 16 to 65535 bytes long";
      return false;
    }
    if (!tagged && length < 4) {
      *error = "a Corvane " + name + " is at least 4 bytes long";
      return false;
    }
    uint32_t offset = 0;
    if (!allocator.Take(length, &offset)) {
      *error = "the data areas do not fit below the boot block";
      return false;
    }
    writer.Fill(offset, length, romSpec.areaFill);
    if (tagged) {
      writer.Text(offset, tagged->tag, false);
      writer.U16(offset + tagged->lengthAt, static_cast<uint16_t>(length));
      out->foundBits |= tagged->foundBit;
    } else if (smAnchor) {
      if (outside) offset = checked.size - 0x20;  // the anchor's 2048 bytes run past the end
      writer.Text(offset, "_SM_", false);
      out->foundBits |= status::kFoundDmi;
      if (outside) out->outsideBits |= status::kFoundDmi;
    } else {
      // Module index areas: their first four bytes are compared by the merge.
      writer.Text(offset, name == "dmiArea" ? "$DMI" : "$BUC", false);
      index.push_back({name == "dmiArea" ? "DMT!" : "BUT!", name == "dmiArea" ? "dmiArea" : "buCodeArea"});
      if (outside) offset = index.size() % 2 == 1 ? checked.size - 16 : 0xFFFFFF00u;
      out->foundBits |= name == "dmiArea" ? status::kFoundDmi : status::kFoundBuCode;
      if (outside) out->outsideBits |= name == "dmiArea" ? status::kFoundDmi : status::kFoundBuCode;
    }
    out->areas[name] = {offset, length};
  }

  if (useIndex && !index.empty()) {
    const uint64_t at = base + (truncated ? 0xFFF0 : kModuleIndex);
    writer.Text(at, "T!MI", false);
    writer.U16(at + 7, static_cast<uint16_t>(12 * index.size()));
    uint64_t entry = at + 9;
    for (const IndexEntry& e : index) {
      const AreaPlacement& placed = out->areas[e.name];
      writer.Text(entry, e.tag, false);
      writer.U32(entry + 4, placed.offset);
      writer.U32(entry + 8, placed.length);
      // An entry cut by the end of the ROM finds nothing.
      if (entry + 12 > checked.size) {
        out->foundBits &= ~(std::string(e.tag) == "DMT!" ? status::kFoundDmi : status::kFoundBuCode);
        out->outsideBits &= ~(std::string(e.tag) == "DMT!" ? status::kFoundDmi : status::kFoundBuCode);
      }
      entry += 12;
    }
  }

  // The sum of all bytes is 0 modulo 256, unless the variant wants it otherwise.
  out->checksumByteOffset = base + kSumFixup;
  bytes[out->checksumByteOffset] = 0;
  uint32_t sum = 0;
  for (uint8_t byte : bytes) sum += byte;
  uint8_t fixup = static_cast<uint8_t>(0x100 - (sum & 0xFF));
  if (romSpec.broken & broken::kBadChecksum) ++fixup;
  bytes[out->checksumByteOffset] = fixup;

  // What the parser reads back.
  out->f0Block = f0Block;
  out->flashModuleOffset = base + kFlashModule;
  out->serialOffset = base + kIdentText;
  out->serialText = ident.c_str();
  out->modelId = Fixed(romSpec.modelId, 2, '\0').c_str();
  out->version = romSpec.version.substr(0, 31);
  if (out->version.empty() || out->version[0] != 'V') out->version.clear();
  out->releaseDateText = std::string(reinterpret_cast<const char*>(&bytes[base + kDateText]), 8).c_str();
  out->releaseDate = LeadingNumber(Pick(romSpec.releaseDate, {6, 7, 0, 1, 3, 4}));
  out->bootBlockPresent = romSpec.bootBlock;
  return true;
}

}  // namespace zentrel::tools
