// The small JSON file beside each backup (NAME.bin.json) that says what the backup is
// of: the machine's model ID and layout, the chip's name, the ROM's size and where it
// is mapped, the time it was taken and the backup's SHA-256.
#pragma once

#include <cstdint>
#include <string>

namespace zentrel {

struct BackupMetadata {
  std::string modelId;
  std::string layout;     // "corvane", "award" or "phoenix"
  std::string chip;       // the ROM type text the firmware reports (the chip's name)
  uint32_t size = 0;      // bytes of the backup: the BIOS region, or the whole chip
  bool whole = false;     // the backup holds the whole chip
  uint32_t chipSize = 0;  // the chip's size and where the region starts in it
  uint32_t regionStart = 0;
  uint32_t regionSize = 0;
  uint32_t physicalAddress = 0;  // where the region is mapped
  std::string time;       // ISO 8601, UTC
  std::string sha256;
};

// The metadata of the ROM as read at start-up, at time, with digest.
BackupMetadata MetadataOfRom(const std::string& time, const std::string& sha256);

// One JSON object with the fields above, and a newline.
std::string MetadataJson(const BackupMetadata& metadata);
// Its fields back; false when text is no such object (any bytes).
bool ParseMetadata(const std::string& text, BackupMetadata* metadata);

}  // namespace zentrel
