#include "flash/backup_metadata.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string_view>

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
  metadata.regionSize = RomInfo.size;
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
  json["whole"] = m.whole;
  json["chipSize"] = m.chipSize;
  json["regionStart"] = m.regionStart;
  json["regionSize"] = m.regionSize;
  json["physicalAddress"] = m.physicalAddress;
  json["time"] = m.time;
  json["sha256"] = m.sha256;
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

bool ParseMetadata(const std::string& text, BackupMetadata* m) {
  // The history's own JSON type and input, so that the program holds one parser, not
  // two; errors are a discarded value, never an exception.
  const std::string_view view(text);
  nlohmann::ordered_json json;
  try {
    json = nlohmann::ordered_json::parse(view.begin(), view.end(), nullptr, false);
  } catch (...) {
    return false;
  }
  if (!json.is_object()) return false;
  const auto text_ = [&](const char* name, std::string* target) {
    const auto found = json.find(name);
    if (found == json.end() || !found->is_string()) return false;
    *target = found->get<std::string>();
    return true;
  };
  const auto number = [&](const char* name, uint32_t* target) {
    const auto found = json.find(name);
    if (found == json.end() || !found->is_number_unsigned() || found->get<uint64_t>() > UINT32_MAX) return false;
    *target = static_cast<uint32_t>(found->get<uint64_t>());
    return true;
  };
  const auto whole = json.find("whole");
  if (whole == json.end() || !whole->is_boolean()) return false;
  m->whole = whole->get<bool>();
  return text_("modelId", &m->modelId) && text_("layout", &m->layout) && text_("chip", &m->chip) &&
         number("size", &m->size) && number("chipSize", &m->chipSize) && number("regionStart", &m->regionStart) &&
         number("regionSize", &m->regionSize) && number("physicalAddress", &m->physicalAddress) &&
         text_("time", &m->time) && text_("sha256", &m->sha256);
}

}  // namespace zentrel
