// zentrel-history as a process, on history files written as the updater writes them:
// the table, the newest record in full, JSON, the damaged lines it names, and its
// answers to a missing file and to arguments it does not know.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "flash/history_json.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"

namespace zentrel::tools {
namespace {

using zentrel::testing::ProcessResult;

// Only time, outcome and status vary; the rest is fixed so that expected output can be written as
// literals. Status 0 gives result code 0 and a restart, any other gives code 5 and none. The
// verification after writing reads as failed in both cases.
UpdateRecord Record(const char* time, const char* outcome, int status) {
  UpdateRecord r;
  r.time = time;
  r.run = "update";
  r.outcome = outcome;
  r.user = "admin";
  r.program = "/opt/zentrel/update";
  r.imageSource = "embedded";
  r.layout = "award";
  r.before = {"ZT", "V1.20", "03/16/09", 0xFD00};
  r.after = RomIdentity{"ZT", "V1.21", "03/16/10", 0x2D8};
  r.keptAreas = {{"DMI data", 0xE2000, 2048}};
  r.bootBlock = "kept";
  r.verification = {"modelId", "checksum"};
  r.backup = "/state/backups/20261218T220536Z-ZT-V1.20.bin";
  r.backupSha256 = std::string(64, 'b');
  r.verifyAfterWrite = {"failed", 0x1234};
  r.exitStatus = status;
  r.resultCode = status == 0 ? 0 : 5;
  r.restart = status == 0;
  return r;
}

// The tool runs as a child process on two records, the older one failed and the newer one updated,
// so time or outcome shows which record it picked.
class HistoryToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    text_ = FormatHistoryLine(Record("2026-12-18T20:00:00Z", "failed", 149)) + "\n" +
            FormatHistoryLine(Record("2026-12-18T21:00:00Z", "updated", 0)) + "\n";
    ASSERT_TRUE(zentrel::testing::WriteTextFile(Path(), text_));
  }
  // The tool looks for this name in its system root when no --file is given, so the name has to
  // match.
  std::string Path() const { return folder_ / "history.jsonl"; }
  // An empty root means the fixture's folder; passing another keeps the tool from finding the file
  // by itself.
  ProcessResult Tool(std::vector<std::string> arguments, const std::string& root = "") const {
    zentrel::testing::ProcessOptions options;
    options.arguments = std::move(arguments);
    options.environment["ZENTREL_SYSTEM_ROOT"] = root.empty() ? folder_.path() : root;
    return zentrel::testing::RunProcess(zentrel::testing::BinDir() + "zentrel-history", options);
  }

  zentrel::testing::TempFolder folder_{"zentrel-history"};
  // Kept so that tests can write the good records again with a damaged line before or after them.
  std::string text_;
};

TEST_F(HistoryToolTest, TheTableHasALineForEveryRunOldestFirst) {
  const ProcessResult result = Tool({});
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardError, "");
  // Comparing the whole text pins the column widths: each column is as wide as its longest entry,
  // with two spaces between columns. The backup appears as a file name without its folder.
  EXPECT_EQ(result.standardOutput,
            "TIME                  RUN     OUTCOME  STATUS  VERSION         VERIFY AFTER WRITE  RESTART  BACKUP\n"
            "2026-12-18T20:00:00Z  update  failed   149     V1.20 -> V1.21  failed at 0x1234    no       "
            "20261218T220536Z-ZT-V1.20.bin\n"
            "2026-12-18T21:00:00Z  update  updated  0       V1.20 -> V1.21  failed at 0x1234    yes      "
            "20261218T220536Z-ZT-V1.20.bin\n");
}

TEST_F(HistoryToolTest, LastPrintsEveryFieldOfTheNewestRun) {
  // This root is never created, so the records can only come from --file.
  const ProcessResult result = Tool({"--last", "--file", Path()}, folder_ / "elsewhere");
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  // Here the backup keeps its full path, and checksums are hex without leading zeros, as in 0x2D8.
  EXPECT_EQ(result.standardOutput,
            "time: 2026-12-18T21:00:00Z\n"
            "run: update\n"
            "outcome: updated\n"
            "user: admin\n"
            "program: /opt/zentrel/update\n"
            "image source: embedded\n"
            "layout: award\n"
            "before: model ZT, version V1.20, date 03/16/09, checksum 0xFD00\n"
            "after: model ZT, version V1.21, date 03/16/10, checksum 0x2D8\n"
            "kept area: DMI data at 0xE2000, 2048 bytes\n"
            "boot block: kept\n"
            "verification: modelId, checksum\n"
            "backup: /state/backups/20261218T220536Z-ZT-V1.20.bin\n"
            "backup sha256: " + std::string(64, 'b') + "\n"
            "verify after write: failed at 0x1234\n"
            "result code: 0\n"
            "exit status: 0\n"
            "restart: asked\n"
            "shutdown: no\n");
}

TEST_F(HistoryToolTest, JsonGivesTheRecordsAsTheyWereWritten) {
  const ProcessResult all = Tool({"--json"});
  ASSERT_EQ(all.exitStatus, 0);
  // With exceptions switched off, broken text gives a discarded value, so the next check fails and
  // prints the output.
  const nlohmann::json array = nlohmann::json::parse(all.standardOutput, nullptr, false);
  ASSERT_TRUE(array.is_array()) << all.standardOutput;
  ASSERT_EQ(array.size(), 2u);
  // Compared as parsed values, so key order and spacing do not matter.
  EXPECT_EQ(array[0], nlohmann::json::parse(FormatHistoryLine(Record("2026-12-18T20:00:00Z", "failed", 149))));
  EXPECT_EQ(array[1]["verifyAfterWrite"]["offset"], 0x1234);

  // With --last the result is the record itself, not an array of one.
  const ProcessResult last = Tool({"--json", "--last"});
  ASSERT_EQ(last.exitStatus, 0);
  const nlohmann::json object = nlohmann::json::parse(last.standardOutput, nullptr, false);
  ASSERT_TRUE(object.is_object()) << last.standardOutput;
  EXPECT_EQ(object["time"], "2026-12-18T21:00:00Z");
}

TEST_F(HistoryToolTest, ATornLastLineIsNamedAndTheRestIsPrinted) {
  ASSERT_TRUE(zentrel::testing::WriteTextFile(Path(), text_ + "{\"time\":\"2026-12-18T22:0"));
  // --last reads from the end and so cannot number the line.
  const ProcessResult result = Tool({"--last"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.standardOutput.find("time: 2026-12-18T21:00:00Z\n"), std::string::npos);
  EXPECT_EQ(result.standardError, "zentrel-history: " + Path() +
                                      ": the last line is incomplete, a run ended while writing it; it is left "
                                      "out\n");
  const ProcessResult table = Tool({});
  EXPECT_EQ(table.exitStatus, 0);
  EXPECT_EQ(table.standardError, "zentrel-history: " + Path() +
                                     ": the last line (3) is incomplete, a run ended while writing it; it is left "
                                     "out\n");
}

TEST_F(HistoryToolTest, ADamagedLineInTheMiddleIsNamedByItsNumber) {
  // This line does end in a line feed, so it gets a different message from a torn one. Numbering
  // starts at 1.
  ASSERT_TRUE(zentrel::testing::WriteTextFile(Path(), "garbage\n" + text_));
  const ProcessResult result = Tool({});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "zentrel-history: " + Path() + ": line 1 is not a history record; it is left out\n");
  EXPECT_NE(result.standardOutput.find("2026-12-18T21:00:00Z"), std::string::npos);
}

struct ArgumentCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  // An empty string matches whatever was printed, so it checks nothing.
  const char* errorStart;   // what standard error begins with
  const char* outputStart;  // what standard output begins with
};

// Status 2 answers arguments the tool does not accept, 1 a file it cannot use. An option without
// its value counts as an unknown argument.
const ArgumentCase kArgumentCases[] = {
    {"help", {"--help"}, 0, "", "Usage: zentrel-history"},
    {"unknownOption", {"--everything"}, 2, "zentrel-history: unknown argument '--everything'", ""},
    {"fileWithoutName", {"--file"}, 2, "zentrel-history: unknown argument '--file'", ""},
    {"missingFile", {"--file", "/nonexistent/history.jsonl"}, 1, "zentrel-history: no history at /nonexistent", ""},
    {"folderAsFile", {"--file", "/"}, 1, "zentrel-history: cannot read /", ""},
};

// The fixture still writes a good history, so a failure here comes from the arguments and not from
// a lack of records.
class HistoryToolArgumentTest : public HistoryToolTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(HistoryToolArgumentTest, AnswersWithItsStatusAndMessage) {
  const ArgumentCase& c = GetParam();
  const ProcessResult result = Tool(c.arguments);
  EXPECT_EQ(result.exitStatus, c.status);
  // rfind from position 0 tries only the very start, which makes this a prefix check.
  EXPECT_EQ(result.standardError.rfind(c.errorStart, 0), 0u) << result.standardError;
  EXPECT_EQ(result.standardOutput.rfind(c.outputStart, 0), 0u) << result.standardOutput;
}

INSTANTIATE_TEST_SUITE_P(Arguments, HistoryToolArgumentTest, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty file is not treated like an absent one: the table keeps its heading and status 0, while
// --last has no record to give and answers 1.
TEST_F(HistoryToolTest, LastOnAnEmptyHistoryHasNothingToShow) {
  ASSERT_TRUE(zentrel::testing::WriteTextFile(Path(), ""));
  const ProcessResult last = Tool({"--last"});
  EXPECT_EQ(last.exitStatus, 1);
  EXPECT_EQ(last.standardOutput, "");
  const ProcessResult table = Tool({});
  EXPECT_EQ(table.exitStatus, 0);
  EXPECT_EQ(table.standardOutput.rfind("TIME", 0), 0u);
}

}  // namespace
}  // namespace zentrel::tools
