// The history read a piece at a time from the disk, forwards and from the end, against
// the whole-text reader: the same records, the same problems, wherever the pieces cut
// the lines (lines across a quarter-MiB boundary, a line past the 1 MiB bound, a torn
// end, blank lines).
#include "flash/history_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flash/history_json.h"
#include "support/temp_folder.h"

namespace zentrel {
namespace {

std::string Line(const std::string& runId, const std::string& entry, size_t padding = 0) {
  UpdateRecord record;
  record.runId = runId;
  record.entry = entry;
  record.outcome = entry == history_entry::kIntent ? "unfinished" : "updated";
  record.user = std::string(padding, 'u');
  return FormatHistoryLine(record) + "\n";
}

struct FileCase {
  const char* name;
  std::string text;
};

std::vector<FileCase> Cases() {
  const std::string big = Line("a", "outcome", 300000);  // longer than a piece
  return {
      {"Empty", ""},
      {"IntentThenOutcome", Line("a", "intent") + Line("a", "outcome")},
      {"OpenIntentLast", Line("a", "outcome") + Line("b", "intent")},
      {"LinesAcrossPieces", big + big + Line("b", "intent") + big},
      {"TooLongLine", Line("a", "outcome") + std::string((1u << 20) + 5, 'x') + "\n" + Line("b", "outcome")},
      {"TornEnd", Line("a", "outcome") + "{\"runId\":\"b\",\"ent"},
      {"BlankAndGarbage", "\n\n" + Line("a", "outcome") + "not json\n\n" + Line("b", "outcome") + "\n"},
      {"OnlyGarbage", "x\ny\n"},
  };
}

class HistoryFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(HistoryFileTest, PiecesReadAsTheWholeText) {
  const FileCase& c = GetParam();
  testing::TempFolder folder("zentrel-history-file");
  const std::string path = folder / "history.jsonl";
  ASSERT_TRUE(testing::WriteTextFile(path, c.text));
  const HistoryContents whole = ParseHistory(c.text);

  std::vector<UpdateRecord> records;
  std::vector<HistoryLineProblem> problems;
  ASSERT_EQ(ReadHistoryFile(
                path, [&](UpdateRecord&& r) { records.push_back(std::move(r)); },
                [&](const HistoryLineProblem& p) { problems.push_back(p); }),
            HistoryRead::Ok);
  EXPECT_EQ(records, whole.records);
  EXPECT_EQ(problems, whole.problems);

  // From the end: the record of the last line that holds one.
  UpdateRecord newest;
  bool found = false;
  std::vector<HistoryLineProblem> tailProblems;
  ASSERT_EQ(ReadNewestRecord(path, &newest, &found, [&](const HistoryLineProblem& p) { tailProblems.push_back(p); }),
            HistoryRead::Ok);
  UpdateRecord expected;
  bool expectedFound = false;
  std::vector<std::string> lines;
  for (size_t start = 0; start < c.text.size();) {
    const size_t cut = c.text.find('\n', start);
    lines.push_back(c.text.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
    start = cut == std::string::npos ? c.text.size() : cut + 1;
  }
  for (auto line = lines.rbegin(); line != lines.rend() && !expectedFound; ++line) {
    expectedFound = ParseHistoryLine(*line, &expected);
  }
  EXPECT_EQ(found, expectedFound);
  if (found) EXPECT_EQ(newest, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, HistoryFileTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryFileTest, AMissingFileIsMissing) {
  testing::TempFolder folder("zentrel-history-file");
  bool found = true;
  UpdateRecord record;
  EXPECT_EQ(ReadHistoryFile(folder / "none", [](UpdateRecord&&) {}, [](const HistoryLineProblem&) {}),
            HistoryRead::Missing);
  EXPECT_EQ(ReadNewestRecord(folder / "none", &record, &found, [](const HistoryLineProblem&) {}),
            HistoryRead::Missing);
  EXPECT_FALSE(found);
}

}  // namespace
}  // namespace zentrel
