// The history's lines: a record reads back as it was written, and any other bytes give
// records or numbered problems, never a crash, a throw or a value out of its range.
#include "flash/history_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentrel {
namespace {

UpdateRecord FullRecord() {
  UpdateRecord r;
  r.time = "2026-12-18T22:05:36Z";
  r.run = "update";
  r.outcome = "failed";
  r.user = "root";
  r.program = "/opt/update";
  r.imageSource = "/media/new.bin";
  r.layout = "phoenix";
  r.before = {"ZT1", "V1.20", "03/16/09", 0xFD00};
  r.after = RomIdentity{"ZT1", "V1.21", "03/16/10", 0x02D8};
  r.keptAreas = {{"DMI data", 0xE2000, 2048}, {"Event Log", 0xC000, 0x800}};
  r.notKept = {{"ESCD data", "the ROM's data area table puts it outside the ROM"}};
  r.bootBlock = "kept";
  r.verification = {"size", "modelId"};
  r.backup = "/root/backups/a.bin";
  r.backupSha256 = std::string(64, 'a');
  r.verifyAfterWrite = {"failed", 0x1234};
  r.resultCode = 5;
  r.exitStatus = 149;
  r.restart = false;
  r.shutdown = true;
  return r;
}

TEST(HistoryJsonTest, ARecordReadsBackAsItWasWritten) {
  const UpdateRecord record = FullRecord();
  const std::string line = FormatHistoryLine(record);
  // The history is split at line ends, so a newline inside a record would tear it in two. The
  // formatter adds none at the end either; the test appends its own.
  EXPECT_EQ(line.find('\n'), std::string::npos) << "one line";
  const HistoryContents contents = ParseHistory(line + "\n");
  ASSERT_EQ(contents.records.size(), 1u);
  EXPECT_EQ(contents.records[0], record);
  EXPECT_TRUE(contents.problems.empty());
}

TEST(HistoryJsonTest, AFieldsOrderFollowsTheRun) {
  const std::string line = FormatHistoryLine(FullRecord());
  EXPECT_EQ(line.rfind("{\"entry\":\"outcome\",\"runId\":\"\",\"time\":\"2026-12-18T22:05:36Z\",\"run\":\"update\","
                       "\"outcome\":\"failed\"",
                       0),
            0u)
      << line;
}

// An absent after and empty backup strings are written as null and must come back as the same
// empty values, not as the text "null". The line is parsed without a line end, which is accepted
// for a whole record.
TEST(HistoryJsonTest, ARecordBeforeTheMergeHasNoAfterAndNoBackup) {
  UpdateRecord record = FullRecord();
  record.after.reset();
  record.backup.clear();
  record.backupSha256.clear();
  record.verifyAfterWrite = {};
  const std::string line = FormatHistoryLine(record);
  EXPECT_NE(line.find("\"after\":null"), std::string::npos) << line;
  EXPECT_NE(line.find("\"backup\":null"), std::string::npos) << line;
  EXPECT_NE(line.find("\"verifyAfterWrite\":{\"result\":\"not run\"}"), std::string::npos) << line;
  const HistoryContents contents = ParseHistory(line);
  ASSERT_EQ(contents.records.size(), 1u);
  EXPECT_EQ(contents.records[0], record);
}

TEST(HistoryJsonTest, TextThatIsNotUtf8IsWrittenReplacedAndStillReads) {
  UpdateRecord record = FullRecord();
  // Neither byte can occur in UTF-8. Each is replaced by U+FFFD, three bytes long, so the
  // four-byte version reads back as 2 + 3 + 3 = 8 bytes.
  record.before.version = "V1\xff\xfe";
  const std::string line = FormatHistoryLine(record);
  const HistoryContents contents = ParseHistory(line);
  ASSERT_EQ(contents.records.size(), 1u);
  EXPECT_EQ(contents.records[0].before.version, "V1\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(HistoryJsonTest, TheJsonOfTheToolIsAnArrayOfTheRecords) {
  const std::string json = FormatHistoryJson({FullRecord(), FullRecord()});
  EXPECT_EQ(json.front(), '[');
  EXPECT_EQ(json.back(), ']');
  EXPECT_EQ(FormatHistoryJson({}), "[]");
  EXPECT_EQ(FormatRecordJson(FullRecord()).front(), '{');
}

// A whole history text with the number of records it must yield and the problems it must report. A
// problem carries the line's number, counted from 1, and a flag that is true only for a last line
// cut off before its line end.
struct HostileCase {
  const char* name;
  std::string text;
  size_t records;
  std::vector<HistoryLineProblem> problems;
};


// The other fields are absent and keep their defaults; a line this short still counts as a record.
const std::string kGood = R"({"time":"t","outcome":"updated"})";

// Damage stays confined to its line: in "hugeLine" the first line is 11 bytes over the limit and
// is reported, while the record after it is still read. "nulByte" passes its length of 15
// explicitly, because a string built from the bare literal would end at the zero byte.
std::vector<HostileCase> HostileCases() {
  return {
      {"empty", "", 0, {}},
      {"blankLines", "\n  \n\r\n", 0, {}},
      {"twoRecords", kGood + "\n" + kGood + "\n", 2, {}},
      {"windowsLineEnds", kGood + "\r\n" + kGood + "\r\n", 2, {}},
      // A crash in the middle of the one write: the record is cut short.
      {"tornLastLine", kGood + "\n{\"time\":\"2026-12-18T2", 1, {{2, true}}},
      // The next run started a line of its own after the torn one.
      {"tornLineFollowedByARecord", kGood + "\n{\"time\":\n" + kGood + "\n", 2, {{2, false}}},
      {"lastLineWholeWithoutItsEnd", kGood + "\n" + kGood, 2, {}},
      {"notAnObject", "[1,2]\n\"text\"\n42\nnull\n", 0, {{1, false}, {2, false}, {3, false}, {4, false}}},
      {"twoObjectsOnALine", kGood + kGood + "\n", 0, {{1, false}}},
      {"nulByte", std::string("{\"time\":\"a\0b\"}\n", 15), 0, {{1, false}}},
      {"badUtf8InAString", "{\"time\":\"\xc3\x28\"}\n", 0, {{1, false}}},
      {"deepNesting", std::string(100000, '[') + std::string(100000, ']') + "\n", 0, {{1, false}}},
      {"deepNestingInAField", "{\"before\":" + std::string(50000, '{') + "\n", 0, {{1, false}}},
      {"hugeLine", "{\"user\":\"" + std::string(kMaxHistoryLine, 'x') + "\"}\n" + kGood, 1, {{1, false}}},
  };
}

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HistoryHostileTest : public ::testing::TestWithParam<HostileCase> {};

// Comparing the full problem list checks numbers and flags as well as the count, so a line
// reported twice or under the wrong number fails.
TEST_P(HistoryHostileTest, GivesTheWholeRecordsAndNumbersTheRest) {
  const HostileCase& c = GetParam();
  const HistoryContents contents = ParseHistory(c.text);
  EXPECT_EQ(contents.records.size(), c.records);
  EXPECT_EQ(contents.problems, c.problems);
}

INSTANTIATE_TEST_SUITE_P(Inputs, HistoryHostileTest, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One line of JSON and the check for the record it gives. The lambdas in the table capture
// nothing, so they convert to this plain function pointer.
struct FieldCase {
  const char* name;
  const char* line;
  void (*check)(const UpdateRecord& record);
};

// In each case the line is valid JSON and yields a record; only the unusable fields fall back.
// With duplicate keys either value is accepted, so the check asks only that one was kept.
const FieldCase kFieldCases[] = {
    // A field of another type keeps its default instead of throwing.
    {"wrongTypes", R"({"time":5,"restart":"yes","resultCode":"5","keptAreas":{},"verification":"size","after":[]})",
     [](const UpdateRecord& r) {
       EXPECT_EQ(r.time, "");
       EXPECT_FALSE(r.restart);
       EXPECT_EQ(r.resultCode, 0);
       EXPECT_TRUE(r.keptAreas.empty());
       EXPECT_TRUE(r.verification.empty());
       EXPECT_FALSE(r.after);
     }},
    // Numbers outside their field's range are not narrowed into it.
    {"numbersOutOfRange",
     R"({"resultCode":99999999999,"exitStatus":-99999999999,"before":{"checksum":-1},"keptAreas":[{"offset":4294967296,"length":1.5}]})",
     [](const UpdateRecord& r) {
       EXPECT_EQ(r.resultCode, 0);
       EXPECT_EQ(r.exitStatus, 0);
       // Narrowing -1 to an unsigned 32-bit value would have given 0xFFFFFFFF.
       EXPECT_EQ(r.before.checksum, 0u);
       // The area itself survives with its bad numbers at zero. A failed ASSERT leaves only this
       // lambda, which is enough to protect the indexing below.
       ASSERT_EQ(r.keptAreas.size(), 1u);
       EXPECT_EQ(r.keptAreas[0].offset, 0u);
       // Cutting off the fraction would have given 1, so zero shows that 1.5 was refused.
       EXPECT_EQ(r.keptAreas[0].length, 0u);
     }},
    {"negativeStatusKept", R"({"exitStatus":-1,"keptAreas":[7,{"name":"DMI data","offset":4294967295}]})",
     [](const UpdateRecord& r) {
       EXPECT_EQ(r.exitStatus, -1);
       // The bare 7 is no object and is dropped, leaving the one real area.
       ASSERT_EQ(r.keptAreas.size(), 1u);
       // The largest value that 32 bits hold is still accepted; one more is refused in the case
       // above.
       EXPECT_EQ(r.keptAreas[0].offset, 0xFFFFFFFFu);
     }},
    {"mixedVerification", R"({"verification":["size",3,null,"modelId"]})",
     [](const UpdateRecord& r) { EXPECT_EQ(r.verification, (std::vector<std::string>{"size", "modelId"})); }},
    {"duplicateKeys", R"({"outcome":"updated","outcome":"failed"})",
     [](const UpdateRecord& r) { EXPECT_FALSE(r.outcome.empty()); }},
};

class HistoryFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Unusable fields must not cost the whole line, so one record is required before its fields are
// checked.
TEST_P(HistoryFieldTest, ReadsOnlyWhatHasTheRightTypeAndRange) {
  const HistoryContents contents = ParseHistory(GetParam().line);
  ASSERT_EQ(contents.records.size(), 1u);
  GetParam().check(contents.records[0]);
}

INSTANTIATE_TEST_SUITE_P(Fields, HistoryFieldTest, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel
