#include "flash/check_json.h"

#include <cstring>

#include "records/run_options.h"
#include "records/run_state.h"
#include "firmware/rom_info.h"
#include "flash/check_report.h"
#include "flash/history_record_object.h"
#include "flash/update_history.h"
#include "records/bios_image.h"

namespace zentrel {
namespace {

using Json = nlohmann::ordered_json;

std::string FieldText(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// An image or ROM is known once its parse filled its version.
bool Read(const BiosImage& image) { return image.size != 0 && image.version[0] != '\0'; }

Json IdentityOf(const BiosImage& image) {
  return Json{{"modelId", FieldText(image.modelId, sizeof image.modelId)},
              {"version", FieldText(image.version, sizeof image.version)},
              {"date", FieldText(image.releaseDateText, sizeof image.releaseDateText)}};
}

// The ROM's, as the history writes it: with the sum of its bytes.
Json RomIdentityOf(const BiosImage& rom) {
  Json identity = IdentityOf(rom);
  identity["checksum"] = rom.checksum & 0xFFFF;
  return identity;
}

// The check whose refusal each ExitCode is; the date rule has two names by the flag
// that asked for it.
const char* CheckRefusedBy(int exitCode) {
  switch (exitCode) {
    case 1: return "checksum";
    case 2: return "size";
    case 3: return "modelId";
    case 4: return "releaseDate";
    case 11: return "signature";
  }
  return nullptr;
}

// Every check asked of the image, with its result: all passed once the image was
// merged; otherwise the refusing check failed and the others have no verdict of their own.
Json CheckResults(const UpdateRecord& record) {
  const char* refused = CheckRefusedBy(record.resultCode);
  Json checks = Json::array();
  for (const std::string& name : record.verification) {
    const bool failed = refused != nullptr &&
                        (name == refused || (std::strcmp(refused, "releaseDate") == 0 && name == "noOlderBios"));
    const char* result = failed ? "failed" : record.after ? "passed" : "not reached";
    checks.push_back(Json{{"name", name}, {"result", result}});
  }
  return checks;
}

void AddStatus(Json* json, int exitCode) {
  (*json)["status"] = ExitStatusOf(exitCode);
  (*json)["reason"] = ExitCodeMeaning(exitCode);
  (*json)["wouldUpdate"] = exitCode == 0;
}

std::string Dump(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"; }

}  // namespace

std::string CheckReportJson(const UpdateRecord& record) {
  Json json = HistoryRecordObject(record);
  AddStatus(&json, record.resultCode);
  json["image"] = Read(ImageRecord) ? IdentityOf(ImageRecord) : Json(nullptr);
  json["checks"] = CheckResults(record);
  json["history"] = HistoryPath();
  return Dump(json);
}

std::string CheckEndedEarlyJson(int exitCode) {
  Json json = Json::object();
  json["run"] = "check";
  json["outcome"] = exitCode == 0 ? "checked" : "failed";
  AddStatus(&json, exitCode);
  json["resultCode"] = exitCode;
  json["exitStatus"] = ExitStatusOf(exitCode);
  json["layout"] = Read(RomInfo) ? Json(LayoutName(RomInfo.flags)) : Json(nullptr);
  json["before"] = Read(RomInfo) ? RomIdentityOf(RomInfo) : Json(nullptr);
  json["image"] = Read(ImageRecord) ? IdentityOf(ImageRecord) : Json(nullptr);
  json["history"] = HistoryPath();
  return Dump(json);
}

}  // namespace zentrel
