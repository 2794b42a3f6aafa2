#include "flash/history_file.h"

#include <algorithm>
#include <string_view>

#include "flash/history_merge.h"
#include "platform/files/atomic_file.h"
#include "platform/files/leftover_files.h"

namespace zentrel {
namespace {

constexpr size_t kChunk = 256u << 10;

bool Exists(const std::string& path, uint64_t* size) {
  return platform::ReadFileRange(path, 0, nullptr, 0, size) != platform::ReadResult::Missing;
}

HistoryRead SizeOf(const std::string& path, uint64_t* size) {
  switch (platform::ReadFileRange(path, 0, nullptr, 0, size)) {
    case platform::ReadResult::Ok: return HistoryRead::Ok;
    case platform::ReadResult::Missing: return HistoryRead::Missing;
    case platform::ReadResult::Failed: break;
  }
  return HistoryRead::Failed;
}

bool ReadAt(const std::string& path, uint64_t offset, std::string* bytes, size_t length) {
  bytes->resize(length);
  uint64_t size = 0;
  return platform::ReadFileRange(path, offset, reinterpret_cast<uint8_t*>(bytes->data()), length, &size) ==
         platform::ReadResult::Ok;
}

// Hands a complete line (or the cut-off last one) to the merger or names its problem.
void TakeLine(std::string_view line, size_t number, bool ended, bool tooLong, HistoryMerger& merger,
              const ProblemSink& onProblem) {
  if (!tooLong && BlankHistoryLine(line)) return;
  UpdateRecord record;
  if (!tooLong && ParseHistoryLine(line, &record)) {
    merger.Take(std::move(record));
  } else {
    onProblem({number, !ended});
  }
}

}  // namespace

std::vector<std::string> HistoryFiles(const std::string& path) {
  std::vector<std::string> files;
  uint64_t size = 0;
  for (int number = 1; Exists(path + "." + std::to_string(number), &size); ++number) {
    files.push_back(path + "." + std::to_string(number));
  }
  files.push_back(path);
  return files;
}

void RotateHistoryIfFull(const std::string& path) {
  uint64_t size = 0;
  if (SizeOf(path, &size) != HistoryRead::Ok || size < kHistoryRotateBytes) return;
  // Each name is tried once: the rename never replaces, so a number taken meanwhile is
  // passed over. A thousand rotated files of 4 MiB each is as far as this goes.
  for (int number = 1; number <= 1000; ++number) {
    int error = 0;
    if (platform::RenameWithoutReplacing(path, path + "." + std::to_string(number), &error)) return;
    if (error != EEXIST) return;
  }
}

HistoryRead ReadHistoryFile(const std::string& path, const RecordSink& onRecord, const ProblemSink& onProblem) {
  uint64_t size = 0;
  if (const HistoryRead opened = SizeOf(path, &size); opened != HistoryRead::Ok) return opened;
  HistoryMerger merger(onRecord);
  std::string chunk;
  std::string line;
  bool tooLong = false;
  size_t number = 1;
  for (uint64_t offset = 0; offset < size;) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, size - offset));
    if (!ReadAt(path, offset, &chunk, length)) {
      merger.Finish();
      return HistoryRead::Failed;
    }
    offset += length;
    std::string_view rest = chunk;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      const std::string_view part = rest.substr(0, end);
      // A line past the bound is not kept, only counted as one.
      if (!tooLong && line.size() + part.size() > kMaxHistoryLine) {
        tooLong = true;
        line.clear();
      }
      if (!tooLong) line.append(part);
      if (end == std::string_view::npos) break;
      TakeLine(line, number++, true, tooLong, merger, onProblem);
      line.clear();
      tooLong = false;
      rest.remove_prefix(end + 1);
    }
  }
  if (!line.empty() || tooLong) TakeLine(line, number, false, tooLong, merger, onProblem);
  merger.Finish();
  return HistoryRead::Ok;
}

HistoryRead ReadNewestRecord(const std::string& path, UpdateRecord* record, bool* found,
                             const ProblemSink& onProblem) {
  *found = false;
  uint64_t size = 0;
  if (const HistoryRead opened = SizeOf(path, &size); opened != HistoryRead::Ok) return opened;
  std::string chunk;
  // The bytes between the start of what has been read and the end of the line being
  // gathered; never more than one line's bound beyond a chunk.
  std::string gathered;
  uint64_t start = size;  // gathered holds [start, lineEnd)
  bool lastLine = true;
  bool ended = false;
  if (size > 0) {
    if (!ReadAt(path, size - 1, &chunk, 1)) return HistoryRead::Failed;
    ended = chunk[0] == '\n';
    if (ended) start = size - 1;  // the last line end is no part of a line
  }
  bool tooLong = false;
  while (true) {
    const size_t newline = gathered.rfind('\n');
    if (newline == std::string::npos && start > 0) {
      const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, start));
      start -= length;
      if (!ReadAt(path, start, &chunk, length)) return HistoryRead::Failed;
      gathered.insert(0, chunk);
      if (gathered.size() > kMaxHistoryLine + 1 && gathered.find('\n') == std::string::npos) {
        // The line is too long to be a record: keep only its head's search going.
        tooLong = true;
        gathered.erase(kChunk);
      }
      continue;
    }
    const std::string_view line =
        newline == std::string::npos ? std::string_view(gathered) : std::string_view(gathered).substr(newline + 1);
    const bool lineEnded = !lastLine || ended;
    if (!tooLong && !BlankHistoryLine(line)) {
      if (ParseHistoryLine(line, record)) {
        *found = true;
        return HistoryRead::Ok;
      }
      onProblem({0, !lineEnded});
    } else if (tooLong) {
      onProblem({0, !lineEnded});
    }
    if (newline == std::string::npos) return HistoryRead::Ok;  // the file's first line
    gathered.erase(newline);
    tooLong = false;
    lastLine = false;
  }
}

}  // namespace zentrel
