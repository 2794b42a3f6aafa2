// A history record as its JSON object, for a report that adds fields of its own to
// the record's (the check's JSON report), so that both name a field the same way.
#pragma once

#include <nlohmann/json.hpp>

#include "flash/update_record.h"

namespace zentrel {

nlohmann::ordered_json HistoryRecordObject(const UpdateRecord& record);

}  // namespace zentrel
