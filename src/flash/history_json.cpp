#include "flash/history_json.h"

#include "flash/history_record_object.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "flash/history_merge.h"

namespace zentrel {
namespace {

// Ordered, so that a line reads in the order of the run.
using Json = nlohmann::ordered_json;

Json IdentityJson(const RomIdentity& identity) {
  return Json{{"modelId", identity.modelId},
              {"version", identity.version},
              {"date", identity.date},
              {"checksum", identity.checksum}};
}

Json OrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

Json RecordJson(const UpdateRecord& r) {
  Json areas = Json::array();
  for (const KeptAreaRecord& area : r.keptAreas) {
    areas.push_back(Json{{"name", area.name}, {"offset", area.offset}, {"length", area.length}});
  }
  Json notKept = Json::array();
  for (const NotKeptRecord& area : r.notKept) notKept.push_back(Json{{"name", area.name}, {"reason", area.reason}});
  Json writeCheck{{"result", r.verifyAfterWrite.result}};
  if (r.verifyAfterWrite.result == "failed") writeCheck["offset"] = r.verifyAfterWrite.offset;
  Json json = Json::object();
  json["entry"] = r.entry;
  json["runId"] = r.runId;
  json["time"] = r.time;
  json["run"] = r.run;
  json["outcome"] = r.outcome;
  json["user"] = r.user;
  json["program"] = r.program;
  json["imageSource"] = r.imageSource;
  json["layout"] = r.layout;
  json["before"] = IdentityJson(r.before);
  json["after"] = r.after ? IdentityJson(*r.after) : Json(nullptr);
  json["keptAreas"] = std::move(areas);
  json["notKept"] = std::move(notKept);
  json["bootBlock"] = r.bootBlock;
  json["verification"] = r.verification;
  json["backup"] = r.backup.empty() ? Json(nullptr) : Json(r.backup);
  json["backupSha256"] = r.backupSha256.empty() ? Json(nullptr) : Json(r.backupSha256);
  json["romSha256"] = OrNull(r.romSha256);
  json["writeSha256"] = OrNull(r.writeSha256);
  if (!r.romFound.empty()) {
    json["romFound"] = r.romFound;
    json["romFoundSha256"] = OrNull(r.romFoundSha256);
    json["recordedTime"] = r.recordedTime;
  }
  if (!r.chipBackup.empty()) {
    json["chipBackup"] = r.chipBackup;
    json["chipBackupSha256"] = r.chipBackupSha256;
  }
  json["verifyAfterWrite"] = std::move(writeCheck);
  if (r.romDiffers) json["romDiffers"] = Json{{"first", r.romDiffers->first}, {"last", r.romDiffers->last}};
  json["resultCode"] = r.resultCode;
  json["exitStatus"] = r.exitStatus;
  json["restart"] = r.restart;
  json["shutdown"] = r.shutdown;
  return json;
}

// The false leaves non-ASCII text as UTF-8 instead of escaping it. Without the replace handler
// dump would throw on invalid UTF-8.
std::string Dump(const Json& json, int indent) {
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Field readers: a member of another type, or none, leaves the target as it was.
const Json* Member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

void Take(const Json& object, const char* name, std::string* target) {
  const Json* value = Member(object, name);
  if (value && value->is_string()) *target = value->get_ref<const std::string&>();
}

// For a bool target this plain overload is preferred to the template below, so true is taken and 1
// is not.
void Take(const Json& object, const char* name, bool* target) {
  const Json* value = Member(object, name);
  if (value && value->is_boolean()) *target = value->get<bool>();
}

// Takes integers only: 5.0 is stored as a float and is left out, as is an integer too large for 64
// bits.
template <typename Number>
void Take(const Json& object, const char* name, Number* target) {
  const Json* value = Member(object, name);
  if (value == nullptr || !value->is_number_integer()) return;
  // Compared as the type the parser stored, so that no value is narrowed unchecked.
  if (value->is_number_unsigned()) {
    const uint64_t n = value->get<uint64_t>();
    // With a uint32_t target 4294967295 is stored, while 4294967296 leaves the old value; nothing
    // is clamped or wrapped.
    if (n <= static_cast<uint64_t>(std::numeric_limits<Number>::max())) *target = static_cast<Number>(n);
  } else {
    const int64_t n = value->get<int64_t>();
    if (n >= static_cast<int64_t>(std::numeric_limits<Number>::min()) &&
        n <= static_cast<int64_t>(std::numeric_limits<Number>::max())) {
      *target = static_cast<Number>(n);
    }
  }
}

// The result tells a missing or null identity from one that is there with fields left out: {}
// gives true.
bool TakeIdentity(const Json& object, const char* name, RomIdentity* identity) {
  const Json* value = Member(object, name);
  if (value == nullptr || !value->is_object()) return false;
  Take(*value, "modelId", &identity->modelId);
  Take(*value, "version", &identity->version);
  Take(*value, "date", &identity->date);
  Take(*value, "checksum", &identity->checksum);
  return true;
}

UpdateRecord RecordFrom(const Json& json) {
  UpdateRecord r;
  Take(json, "entry", &r.entry);
  Take(json, "runId", &r.runId);
  Take(json, "time", &r.time);
  Take(json, "run", &r.run);
  Take(json, "outcome", &r.outcome);
  Take(json, "user", &r.user);
  Take(json, "program", &r.program);
  Take(json, "imageSource", &r.imageSource);
  Take(json, "layout", &r.layout);
  TakeIdentity(json, "before", &r.before);
  RomIdentity after;
  if (TakeIdentity(json, "after", &after)) r.after = after;
  if (const Json* areas = Member(json, "keptAreas"); areas && areas->is_array()) {
    for (const Json& area : *areas) {
      if (!area.is_object()) continue;
      KeptAreaRecord kept;
      Take(area, "name", &kept.name);
      Take(area, "offset", &kept.offset);
      Take(area, "length", &kept.length);
      r.keptAreas.push_back(kept);
    }
  }
  if (const Json* areas = Member(json, "notKept"); areas && areas->is_array()) {
    for (const Json& area : *areas) {
      if (!area.is_object()) continue;
      NotKeptRecord left;
      Take(area, "name", &left.name);
      Take(area, "reason", &left.reason);
      r.notKept.push_back(left);
    }
  }
  Take(json, "bootBlock", &r.bootBlock);
  if (const Json* checks = Member(json, "verification"); checks && checks->is_array()) {
    for (const Json& check : *checks) {
      if (check.is_string()) r.verification.push_back(check.get_ref<const std::string&>());
    }
  }
  Take(json, "backup", &r.backup);
  Take(json, "backupSha256", &r.backupSha256);
  Take(json, "romSha256", &r.romSha256);
  Take(json, "writeSha256", &r.writeSha256);
  Take(json, "romFound", &r.romFound);
  Take(json, "romFoundSha256", &r.romFoundSha256);
  Take(json, "recordedTime", &r.recordedTime);
  Take(json, "chipBackup", &r.chipBackup);
  Take(json, "chipBackupSha256", &r.chipBackupSha256);
  if (const Json* check = Member(json, "verifyAfterWrite"); check && check->is_object()) {
    Take(*check, "result", &r.verifyAfterWrite.result);
    // Only a failed check has an offset.
    if (r.verifyAfterWrite.result == "failed") Take(*check, "offset", &r.verifyAfterWrite.offset);
  }
  if (const Json* differs = Member(json, "romDiffers"); differs && differs->is_object()) {
    RangeRecord range;
    Take(*differs, "first", &range.first);
    Take(*differs, "last", &range.last);
    r.romDiffers = range;
  }
  Take(json, "resultCode", &r.resultCode);
  Take(json, "exitStatus", &r.exitStatus);
  Take(json, "restart", &r.restart);
  Take(json, "shutdown", &r.shutdown);
  return r;
}

}  // namespace

// A line holds a record when it is one JSON object. The parser reports errors as a
// discarded value instead of throwing; the guard catches what it still may throw
// (memory), so that no input ends the reading.
bool ParseHistoryLine(std::string_view line, UpdateRecord* record) {
  if (line.size() > kMaxHistoryLine) return false;
  try {
    const Json json = Json::parse(line.begin(), line.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return false;
    *record = RecordFrom(json);
    return true;
  } catch (...) {
    return false;
  }
}

bool BlankHistoryLine(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

nlohmann::ordered_json HistoryRecordObject(const UpdateRecord& record) { return RecordJson(record); }

// An indent of -1 gives a single line: no breaks are put between members, and those inside strings
// are written as escapes.
std::string FormatHistoryLine(const UpdateRecord& record) { return Dump(RecordJson(record), -1); }

std::string FormatRecordJson(const UpdateRecord& record) { return Dump(RecordJson(record), 2); }

std::string FormatHistoryJson(const std::vector<UpdateRecord>& records) {
  Json array = Json::array();
  for (const UpdateRecord& record : records) array.push_back(RecordJson(record));
  return Dump(array, 2);
}

HistoryContents ParseHistory(std::string_view text) {
  HistoryContents contents;
  HistoryMerger merger([&](UpdateRecord&& record) { contents.records.push_back(std::move(record)); });
  size_t start = 0;
  for (size_t number = 1; start < text.size(); ++number) {
    const size_t end = text.find('\n', start);
    const bool ended = end != std::string_view::npos;
    const std::string_view line = text.substr(start, ended ? end - start : std::string_view::npos);
    start = ended ? end + 1 : text.size();
    if (BlankHistoryLine(line)) continue;
    UpdateRecord record;
    if (ParseHistoryLine(line, &record)) {
      merger.Take(std::move(record));
    } else {
      contents.problems.push_back({number, !ended});
    }
  }
  merger.Finish();
  return contents;
}

}  // namespace zentrel
