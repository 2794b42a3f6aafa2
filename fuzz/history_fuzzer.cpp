// The update history's reader over any file bytes: every record it finds writes back
// and reads again as the same record, problems are numbered in order, and only the
// file's unended last line can be torn.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "flash/history_json.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const HistoryContents contents = ParseHistory(text);
  for (const UpdateRecord& record : contents.records) {
    const HistoryContents again = ParseHistory(FormatHistoryLine(record));
    FUZZ_CHECK(again.problems.empty() && again.records.size() == 1);
    FUZZ_CHECK(again.records[0] == record);
  }
  size_t previous = 0;
  for (size_t i = 0; i < contents.problems.size(); ++i) {
    const HistoryLineProblem& problem = contents.problems[i];
    FUZZ_CHECK(problem.line > previous);
    previous = problem.line;
    if (problem.torn) FUZZ_CHECK(i + 1 == contents.problems.size() && !text.empty() && text.back() != '\n');
  }
  return 0;
}
