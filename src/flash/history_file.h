// history.jsonl on the disk: appended to by the runs, moved aside whole when it has
// grown to kHistoryRotateBytes (to history.jsonl.1, then .2 and so on: the lower the
// number, the older the file, and none is ever removed), and read a piece at a time so
// that a history of any size takes bounded memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flash/history_json.h"
#include "flash/update_record.h"

namespace zentrel {

constexpr uint64_t kHistoryRotateBytes = 4u << 20;

// The rotated files that exist, oldest first (path.1, path.2, ... up to the first
// number missing), then path itself.
std::vector<std::string> HistoryFiles(const std::string& path);

// Moves path aside to the first free path.N when it has reached kHistoryRotateBytes.
// Called only before a run's first line, so that a run's intent and outcome stay in
// one file. A file that cannot be moved is appended to as it is.
void RotateHistoryIfFull(const std::string& path);

enum class HistoryRead { Ok, Missing, Failed };

using RecordSink = std::function<void(UpdateRecord&&)>;
using ProblemSink = std::function<void(const HistoryLineProblem&)>;

// Every record of the file in order, a run's lines merged, a piece of the file at a
// time. A line longer than kMaxHistoryLine is a problem, like one that holds no record.
HistoryRead ReadHistoryFile(const std::string& path, const RecordSink& onRecord, const ProblemSink& onProblem);

// The newest record of the file, read from its end: the last line that holds one (an
// outcome is whole; an intent on its own is a run that has not ended). *found is false
// when no line holds one. Problems carry no line number (line 0), and the torn flag
// for a last line cut off.
HistoryRead ReadNewestRecord(const std::string& path, UpdateRecord* record, bool* found,
                             const ProblemSink& onProblem);

}  // namespace zentrel
