// Whether a backup is of this machine: its metadata names this chip (its name, its
// size and the BIOS region's place in it) and, where what the chip holds now still
// parses as a BIOS of the backup's layout, the model ID found there. A chip that does
// not parse so (erased, holding a damaged image, or a BIOS of another layout) has no
// model ID to compare: the chip alone then decides, and the run says that the model
// could not be checked. A parse in another layout than the chip's is never taken as
// the chip's layout: those parsers find model IDs in bytes that are none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/chip_requests.h"
#include "flash/backup_metadata.h"

namespace zentrel {

// What the chip's BIOS region holds now, read as a BIOS of one layout ("corvane",
// "award", "phoenix"): that layout and the model ID found; both empty when none is.
struct ChipContents {
  std::string layout;
  std::string modelId;
  bool Parsed() const { return !layout.empty(); }
};

// The region's bytes parsed by that layout. physicalAddress: where the region is mapped.
ChipContents ContentsOfRegion(const std::vector<uint8_t>& region, uint32_t physicalAddress, const std::string& layout);

enum class BackupFit {
  ThisMachine,     // the chip, and the model ID it holds now in the backup's layout
  ChipOnly,        // the chip; its contents do not parse so, and the model is unchecked
  AnotherChip,     // no metadata, or another chip, size or region
  AnotherMachine,  // this chip, but another model ID than it holds now
};

bool NamesThisChip(const BackupMetadata& metadata, const ChipDescription& chip);
// region: the BIOS region's bytes as read now (empty when they could not be read).
BackupFit FitOf(const BackupMetadata& metadata, const ChipDescription& chip, const std::vector<uint8_t>& region,
                ChipContents* contents);

}  // namespace zentrel
