// The history file, history.jsonl: one JSON object a line, one or two lines a run. Written by
// the flash sequence, read by zentrel-history. Reading takes any bytes: a line that is
// not a record is reported by its number and never stops the rest from being read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "flash/update_record.h"

namespace zentrel {

// One line of JSON, without its line end. Text that is not valid UTF-8 is written with
// U+FFFD in place of each bad byte.
std::string FormatHistoryLine(const UpdateRecord& record);
// The records as one JSON array, or one record as an object; pretty-printed.
std::string FormatHistoryJson(const std::vector<UpdateRecord>& records);
std::string FormatRecordJson(const UpdateRecord& record);

struct HistoryLineProblem {
  size_t line = 0;    // 1-based
  bool torn = false;  // the file's last line, cut off before its end
  bool operator==(const HistoryLineProblem&) const = default;
};

struct HistoryContents {
  std::vector<UpdateRecord> records;  // in the file's order, oldest first
  std::vector<HistoryLineProblem> problems;
};

// Lines longer than this are not records (the longest record is a few KiB).
constexpr size_t kMaxHistoryLine = 1 << 20;

// One line: true when it holds a JSON object, read into *record; a field of the wrong
// type is left at its default.
bool ParseHistoryLine(std::string_view line, UpdateRecord* record);
// A line of blanks alone, which holds no record and is no problem.
bool BlankHistoryLine(std::string_view line);

// Parses a whole file, a run's intent and outcome merged into one record
// (history_merge.h). Empty lines are skipped; a line that is not a JSON object is a
// problem.
HistoryContents ParseHistory(std::string_view text);

}  // namespace zentrel
