// zentrel-history: what the updater did to this machine, from history.jsonl.
//   zentrel-history [--json] [--last] [--file FILE]
// Without options a table of every run, oldest first, from the rotated files
// (FILE.1, FILE.2, ...) on to FILE, read a piece at a time; --last the newest run alone,
// every field on a line of its own, read from the end of the file; --json the same as JSON (an array, or with --last
// one object). FILE defaults to history.jsonl in the system root. A line that is not a
// record (the last one cut off by a crash, or damaged) is left out and named on
// standard error. Exit status: 0 printed, 1 no history to read (or none to show with
// --last), 2 usage error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "flash/update_record.h"

namespace zentrel::tools {

int RunHistory(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// One table line a record, under a heading line.
std::string HistoryTable(const std::vector<UpdateRecord>& records);
// Every field of one record, "name: value" a line.
std::string HistoryDetails(const UpdateRecord& record);

}  // namespace zentrel::tools
