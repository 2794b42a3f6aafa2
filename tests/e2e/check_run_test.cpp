// --check on emulated notebooks: everything up to the programming request runs, the
// ROM is not touched, nothing is asked or restarted, the status is the one the update
// would end with, and the history records the run as a check.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "flash/history_json.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;

// Runs the real program with --check against emulated notebooks and compares its status, output,
// ROM, events and history with what an update would have given. Each test builds an UpdateWorld,
// asserts Ready and then MakeProgram before it launches anything, and reads the results from that
// world's folders afterwards. The fixed tests cover a check that passes, the boot block wording,
// the JSON report and a usage error. The refusals come from a table: each row is checked as text,
// checked again as JSON in the same world, and then run as a silent update in a second world,
// where the same status must come out.
constexpr int kKeepDmi = 0;
constexpr int kKeepBootBlock = 5;
constexpr int kVerifyReleaseDate = 17;
constexpr int kVerifyModelId = 18;
constexpr int kVerifyChecksum = 19;
constexpr int kVerifySize = 20;
constexpr int kVerifyPower = 22;

// Reads the file afresh on every call, so the result holds just the runs that ended before the
// call.
std::vector<UpdateRecord> History(const UpdateWorld& world) {
  return ParseHistory(testing::ReadTextFile(world.RootDir() + "/history.jsonl")).records;
}

// The existence test has to come first: is_empty on a missing folder reports an error and returns
// false, which would read as a backup being there.
bool NoBackups(const UpdateWorld& world) {
  std::error_code error;
  return !fs::exists(world.RootDir() + "/backups", error) || fs::is_empty(world.RootDir() + "/backups", error);
}

class CheckRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_F(CheckRunTest, AnUpdateThatWouldSucceedEndsWithZeroAndTouchesNothing) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  UpdateWorld::Launch launch;
  // /REB goes along with --check, yet no restart request may appear in the events and the history
  // must record restart as false.
  launch.arguments = {"--check", "/REB"};
  const ProcessResult result = world.Run(launch);

  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(world.RomUnchanged());
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_FALSE(world.RestartRequested("")) << world.Events();
  EXPECT_TRUE(NoBackups(world));
  // What the update would do, and no question.
  const std::string& out = result.standardOutput;
  // rfind with position 0 matches only at the very start, so this fails if any text comes before
  // the verdict line.
  EXPECT_EQ(out.rfind("Check only: the update would go ahead (status 0); nothing was programmed.\n", 0), 0u) << out;
  // The match stops at 0x, which leaves the checksum digits out of the expectation.
  EXPECT_NE(out.find("before: model ZT, version V1.20, date 03/16/09, checksum 0x"), std::string::npos) << out;
  EXPECT_NE(out.find("after:  model ZT, version V1.21, date 03/16/10, checksum 0x"), std::string::npos) << out;
  // The expected offset and length are taken from the new image itself, so the report line is
  // compared with the image's real layout and not with fixed numbers.
  const InspectReport image = Inspect("corvane", world.NewImagePath(), false);
  const std::vector<AreaRange> dmi = AreasOf(image, {"dmiArea"});
  ASSERT_EQ(dmi.size(), 1u);
  char area[96];
  // With 32-bit values the line is at most 43 characters (16 of text, 8 hex digits, 2, 10 decimal
  // digits, 7), well within the 96 bytes.
  std::snprintf(area, sizeof area, "  DMI data at 0x%X, %u bytes\n", dmi[0].offset, dmi[0].length);
  EXPECT_NE(out.find(area), std::string::npos) << out;
  // The top 64 KiB of a 1 MiB ROM start at 0x100000 - 0x10000 = 0xF0000.
  EXPECT_NE(out.find("boot block: kept (the top 64 KiB, at 0xF0000, stays as it is)\n"), std::string::npos) << out;
  // "Zentrel Warning" is the caption of the update question, so its absence shows that nothing was
  // asked.
  EXPECT_EQ(out.find("Zentrel Warning"), std::string::npos) << out;

  const std::vector<UpdateRecord> history = History(world);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].run, "check");
  EXPECT_EQ(history[0].outcome, "checked");
  EXPECT_EQ(history[0].backup, "");
  EXPECT_EQ(history[0].verifyAfterWrite.result, "not run");
  EXPECT_FALSE(history[0].restart);
}

TEST_F(CheckRunTest, ABootBlockThatWouldBeWrittenIsSaidSo) {
  UpdateWorld world("award");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  UpdateWorld::Launch launch;
  launch.arguments = {"/WB", "--check"};
  const ProcessResult result = world.Run(launch);
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_NE(result.standardOutput.find("boot block: written (the top 64 KiB, at 0xF0000, is written)\n"),
            std::string::npos)
      << result.standardOutput;
  EXPECT_TRUE(world.RomUnchanged());
  EXPECT_FALSE(world.ProgramRequested());
}

TEST_F(CheckRunTest, TheJsonReportIsOneObjectWithTheRecordsFieldsAndEachChecksResult) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  UpdateWorld::Launch launch;
  launch.arguments = {"--check", "--json"};
  const ProcessResult result = world.Run(launch);
  ASSERT_EQ(result.exitStatus, 0) << Described(result);
  // With exceptions turned off, malformed text gives a discarded value that is not an object, so
  // the next assertion fails and prints the output. Since the whole output is parsed, one stray
  // line around the object is enough to fail.
  const nlohmann::json report = nlohmann::json::parse(result.standardOutput, nullptr, false);
  ASSERT_TRUE(report.is_object()) << "the whole output is one object: " << result.standardOutput;
  EXPECT_EQ(report["run"], "check");
  EXPECT_EQ(report["outcome"], "checked");
  EXPECT_EQ(report["status"], 0);
  EXPECT_EQ(report["wouldUpdate"], true);
  EXPECT_EQ(report["layout"], "corvane");
  EXPECT_EQ(report["before"]["version"], "V1.20");
  EXPECT_EQ(report["after"]["version"], "V1.21");
  EXPECT_EQ(report["image"]["version"], "V1.21");
  EXPECT_EQ(report["image"]["date"], "03/16/10");
  ASSERT_EQ(report["keptAreas"].size(), 1u);
  EXPECT_EQ(report["keptAreas"][0]["name"], "DMI data");
  // An empty list would let the loop below pass without comparing anything.
  ASSERT_FALSE(report["checks"].empty());
  for (const auto& entry : report["checks"]) EXPECT_EQ(entry["result"], "passed") << entry.dump();
  // The record the history keeps of the check has the same fields.
  const std::vector<UpdateRecord> history = History(world);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(report["before"]["checksum"], history[0].before.checksum);
  EXPECT_EQ(report["time"], history[0].time);
  EXPECT_TRUE(world.RomUnchanged());
  EXPECT_FALSE(world.ProgramRequested());
}

TEST_F(CheckRunTest, JsonWithoutCheckIsAUsageErrorThatReadsNothing) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  UpdateWorld::Launch launch;
  launch.arguments = {"--json", "/SILENT"};
  const ProcessResult result = world.Run(launch);
  EXPECT_EQ(result.exitStatus, 2) << Described(result);
  EXPECT_NE(result.standardError.find("--json goes with --check"), std::string::npos) << result.standardError;
  // An empty event log means the run ended before it made any request that the machine logs.
  EXPECT_EQ(world.Events(), "");
  EXPECT_TRUE(world.RomUnchanged());
}

// One row of the refusal table. The mkrom arguments shape the machine and its new image; an
// optionString of nullopt is passed on to MakeProgram as it is. reachesTheFlashSequence decides
// whether a history record is expected, and a null failedCheck skips the comparison of failed
// checks.
struct RefusalCase {
  const char* name;
  const char* layout;
  std::vector<std::string> mkrom;
  std::optional<std::string> optionString;
  int status;
  bool reachesTheFlashSequence;
  const char* failedCheck = nullptr;  // the check --json names as failed
};

// Rows that name a failedCheck switch on just that one verification besides the two keep options,
// so no other verification can be the cause. OlderReleaseDate, for example, packs 01/01/08 against
// a machine dated 03/16/09. Statuses are not unique: 129 stands for both SizeMismatch and
// ShortImage, and the latter ends that way with no verification switched on.
std::vector<RefusalCase> RefusalCases() {
  auto with = [](std::initializer_list<int> on) { return OptionString(on); };
  return {
      {"ChecksumBad", "corvane", {"--new-broken", "bad-checksum"}, with({kKeepDmi, kKeepBootBlock, kVerifyChecksum}),
       146, true, "checksum"},
      {"SizeMismatch", "corvane", {"--new-blocks", "17"}, with({kKeepDmi, kKeepBootBlock, kVerifySize}), 129, true,
       "size"},
      {"ModelIdMismatch", "corvane", {"--new-model", "QQ"}, with({kKeepDmi, kKeepBootBlock, kVerifyModelId}), 144,
       true, "modelId"},
      {"OlderReleaseDate", "corvane", {"--new-date", "01/01/08"}, with({kKeepDmi, kKeepBootBlock, kVerifyReleaseDate}),
       145, true, "releaseDate"},
      {"NoBiosSignature", "corvane", {"--new-broken", "no-signature"}, with({kKeepDmi, kKeepBootBlock}), 128, true},
      {"PowerCheckFails", "corvane", {"--power-check", "--ac-line", "0", "--battery-percent", "10"},
       with({kKeepDmi, kKeepBootBlock, kVerifyPower}), 128, true},
      {"ShortImage", "award", {"--new-blocks", "8"}, with({kKeepDmi, kKeepBootBlock}), 129, true},
      {"SupportTestFails", "corvane", {"--fail-request", "ZSBICheck"}, std::nullopt, 152, true},
      // These end before the flash sequence, as the update would.
      {"FirmwareRefusesTheProgram", "corvane", {"--supported", "0"}, std::nullopt, 147, false},
      {"RomReadFails", "corvane", {"--fail-request", "GetROMData:5"}, std::nullopt, 152, false},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class CheckRefusalTest : public ::testing::TestWithParam<RefusalCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(CheckRefusalTest, EndsWithTheStatusTheUpdateWouldGive) {
  const RefusalCase& c = GetParam();
  UpdateWorld check(c.layout, c.mkrom);
  ASSERT_TRUE(check.Ready());
  // --force packs the broken images too: the refusal under test is the updater's.
  ASSERT_TRUE(check.MakeProgram(c.optionString, "update", {}, {"--force"}));
  UpdateWorld::Launch launch;
  launch.arguments = {"--check"};
  const ProcessResult result = check.Run(launch);

  EXPECT_EQ(result.exitStatus, c.status) << Described(result);
  EXPECT_TRUE(check.RomUnchanged());
  EXPECT_FALSE(check.ProgramRequested()) << check.Events();
  EXPECT_TRUE(NoBackups(check));
  // After the notices that a failed device call shows in every mode.
  EXPECT_NE(result.standardOutput.find("Check only: the update would end with status " + std::to_string(c.status) +
                                       ": "),
            std::string::npos)
      << result.standardOutput;
  EXPECT_EQ(result.standardOutput.find("Zentrel Warning"), std::string::npos) << "no question";
  // Read before the JSON launch below, so the count covers the first run alone.
  const std::vector<UpdateRecord> history = History(check);
  ASSERT_EQ(history.size(), c.reachesTheFlashSequence ? 1u : 0u);
  if (c.reachesTheFlashSequence) {
    EXPECT_EQ(history[0].run, "check");
    EXPECT_EQ(history[0].exitStatus, c.status);
    EXPECT_NE(history[0].outcome, "checked");
  }

  // The JSON report says the same, as one object.
  launch.arguments = {"--check", "--json"};
  const ProcessResult json = check.Run(launch);
  EXPECT_EQ(json.exitStatus, c.status) << Described(json);
  // Device call notices may come before the object, so parsing starts at the first brace. Text
  // after the closing brace still makes the parse fail.
  const size_t start = json.standardOutput.find('{');
  ASSERT_NE(start, std::string::npos) << json.standardOutput;
  const nlohmann::json report = nlohmann::json::parse(json.standardOutput.substr(start), nullptr, false);
  ASSERT_TRUE(report.is_object()) << json.standardOutput;
  // The fallbacks are chosen to fail: a missing status becomes -1, and a missing wouldUpdate
  // becomes true.
  EXPECT_EQ(report.value("run", ""), "check");
  EXPECT_EQ(report.value("status", -1), c.status);
  EXPECT_EQ(report.value("exitStatus", -1), c.status);
  EXPECT_FALSE(report.value("wouldUpdate", true));
  EXPECT_FALSE(report.value("reason", "").empty());
  // The path is expected in every case, even where the run adds no record.
  EXPECT_EQ(report.value("history", ""), check.RootDir() + "/history.jsonl");
  if (c.failedCheck != nullptr) {
    std::vector<std::string> failed;
    for (const auto& entry : report.at("checks")) {
      if (entry.value("result", "") == "failed") failed.push_back(entry.value("name", ""));
    }
    // Comparing whole lists also catches a second check that failed along with the expected one.
    EXPECT_EQ(failed, std::vector<std::string>{c.failedCheck}) << report.dump(2);
  }
  EXPECT_TRUE(check.RomUnchanged());

  // The update itself ends the same way.
  UpdateWorld update(c.layout, c.mkrom);
  // A fresh world from the same arguments gives the update the starting state the check had,
  // untouched by the two earlier runs.
  ASSERT_TRUE(update.Ready());
  ASSERT_TRUE(update.MakeProgram(c.optionString, "update", {}, {"--force"}));
  EXPECT_EQ(update.RunSilent().exitStatus, c.status);
}

// The row names become part of the test names, so they must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Refusals, CheckRefusalTest, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel::e2e
