// The check's report as one JSON object (--check --json), for a program that reads it:
// the history record's fields where they mean the same, and what only a check says
// (the status the update would end with, its reason, each check's result).
#pragma once

#include <string>

#include "flash/update_record.h"

namespace zentrel {

// A check that reached the flash sequence: its record, with the image and the results.
std::string CheckReportJson(const UpdateRecord& record);

// A check that ended before it (the driver, the ROM read, the image): the status and
// the reason, with the ROM's and the image's identity where they were read.
std::string CheckEndedEarlyJson(int exitCode);

}  // namespace zentrel
