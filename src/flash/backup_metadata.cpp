#include "flash/backup_metadata.h"

#include <nlohmann/json.hpp>

#include <cstring>

#include "records/run_state.h"
#include "flash/update_history.h"
#include "records/bios_image.h"

namespace zentrel {

BackupMetadata MetadataOfRom(const std::string& time, const std::string& sha256) {
  BackupMetadata metadata;
  metadata.modelId = std::string(RomInfo.modelId, strnlen(RomInfo.modelId, sizeof RomInfo.modelId));
  metadata.layout = LayoutName(RomInfo.flags);
  metadata.chip = std::string(RomInfo.romTypeText, strnlen(RomInfo.romTypeText, sizeof RomInfo.romTypeText));
  metadata.size = RomInfo.size;
  metadata.physicalAddress = RomInfo.physicalAddress;
  metadata.time = time;
  metadata.sha256 = sha256;
  return metadata;
}

std::string MetadataJson(const BackupMetadata& m) {
  nlohmann::ordered_json json;
  json["modelId"] = m.modelId;
  json["layout"] = m.layout;
  json["chip"] = m.chip;
  json["size"] = m.size;
  json["physicalAddress"] = m.physicalAddress;
  json["time"] = m.time;
  json["sha256"] = m.sha256;
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace zentrel
