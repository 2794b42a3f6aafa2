#include "flash/backup_match.h"

#include <algorithm>
#include <cstring>

#include "flash/update_history.h"
#include "image/bios_image_parser.h"
#include "records/bios_image.h"
#include "records/run_state.h"

namespace zentrel {
namespace {

constexpr uint32_t kLayoutFlags[] = {0, layout::kAward, layout::kPhoenix};

std::string FieldText(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// One layout's parse of the bytes; what the parsers note for the run (the areas found,
// the Phoenix table areas of the ROM's record) is put back as it was.
ChipContents ParsedAs(const std::vector<uint8_t>& region, uint32_t physicalAddress, uint32_t flags) {
  const uint32_t statusBefore = RunStatus;
  const BiosImage romBefore = RomInfo;
  BiosImage record{};
  record.data = const_cast<uint8_t*>(region.data());
  record.size = static_cast<uint32_t>(region.size());
  record.physicalAddress = physicalAddress;
  record.flags = flags;
  ParseBiosImage(record);
  RunStatus = statusBefore;
  RomInfo = romBefore;
  ChipContents contents;
  const std::string modelId = FieldText(record.modelId, sizeof record.modelId);
  // Erased or damaged bytes give a "model ID" of no text: that is no BIOS.
  if (modelId.empty() || !std::all_of(modelId.begin(), modelId.end(), [](char c) { return c > ' ' && c < 0x7F; }))
    return contents;
  contents.layout = LayoutName(flags);
  contents.modelId = modelId;
  return contents;
}

}  // namespace

ChipContents ContentsOfRegion(const std::vector<uint8_t>& region, uint32_t physicalAddress, const std::string& layout) {
  if (region.empty()) return {};
  for (const uint32_t flags : kLayoutFlags) {
    if (layout == LayoutName(flags)) return ParsedAs(region, physicalAddress, flags);
  }
  return {};
}

bool NamesThisChip(const BackupMetadata& m, const ChipDescription& chip) {
  const uint32_t size = m.whole ? chip.partSize : chip.regionSize;
  return m.chip == chip.name && m.chipSize == chip.partSize && m.regionStart == chip.regionStart &&
         m.regionSize == chip.regionSize && m.size == size;
}

BackupFit FitOf(const BackupMetadata& metadata, const ChipDescription& chip, const std::vector<uint8_t>& region,
                ChipContents* contents) {
  *contents = {};
  if (!NamesThisChip(metadata, chip)) return BackupFit::AnotherChip;
  const uint32_t mapped = metadata.physicalAddress != 0 ? metadata.physicalAddress : 0u - chip.regionSize;
  *contents = ContentsOfRegion(region, mapped, metadata.layout);
  if (!contents->Parsed()) return BackupFit::ChipOnly;
  if (contents->modelId != metadata.modelId) return BackupFit::AnotherMachine;
  return BackupFit::ThisMachine;
}

}  // namespace zentrel
