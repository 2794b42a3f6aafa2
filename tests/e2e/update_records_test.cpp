// What a run keeps about itself, seen from outside: the read-back that catches a write
// the flash did not take, a backup of the ROM before every write, and one history
// record a run, read with zentrel-history.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "flash/history_json.h"
#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;

// Runs the real program on an emulated machine and judges each run by what it leaves behind: its
// exit status, the machine's events, the ROM, the backups folder and history.jsonl. A test builds
// an UpdateWorld, makes the program in it, runs it, and then compares these sources with one
// another. Backups and history records pile up in the world's root folder from run to run, so the
// expected counts hold only for the runs made in that same world. The history is read in two ways,
// through the parser directly and through the output of zentrel-history.
constexpr int kKeepDmi = 0;
constexpr int kKeepBootBlock = 5;
// Of the option strings built in these tests, those with this entry make the run refuse an image
// of model QQ, and those without it let the same image be flashed.
constexpr int kVerifyModelId = 18;

// The same file, however the system spells its path: Windows names the program with
// its drive and backslashes, a folder listing joins with a backslash.
::testing::AssertionResult SameFile(const std::string& recorded, const std::string& expected) {
  std::error_code error;
  if (fs::equivalent(recorded, expected, error)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << recorded << " is not the file " << expected;
}

// Any problem the parser reports fails the test here, so this suits intact files only. The test
// that tears the last line calls ParseHistory itself.
std::vector<UpdateRecord> History(const UpdateWorld& world) {
  const HistoryContents contents = ParseHistory(testing::ReadTextFile(world.RootDir() + "/history.jsonl"));
  EXPECT_TRUE(contents.problems.empty());
  return contents.records;
}

// The backups folder's .bin files, oldest name first.
std::vector<std::string> Backups(const UpdateWorld& world) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(world.RootDir() + "/backups", error)) {
    if (entry.path().extension() == ".bin") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Sha256Of(const std::vector<uint8_t>& bytes) {
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  char hex[2 * SHA256_DIGEST_LENGTH + 1];
  // Each step writes two digits and a NUL, and the next step overwrites that NUL. The last one
  // starts at 62 and ends the text at index 64, the final byte of the buffer. The byte 0x0a
  // becomes "0a", so the length is fixed.
  for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

// The tool finds the world's history through the system root in its environment alone. Its exit
// status is left to the caller to check.
ProcessResult HistoryTool(const UpdateWorld& world, std::vector<std::string> arguments) {
  testing::ProcessOptions options;
  options.arguments = std::move(arguments);
  options.environment["ZENTREL_SYSTEM_ROOT"] = world.RootDir();
  return testing::RunProcess(testing::BinDir() + "zentrel-history", options);
}

class UpdateRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

// The ROM is read back a piece at a time: a byte in the first piece and one in a later
// piece of the 16-block ROM.
class CorruptedWriteTest : public UpdateRecordsTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CorruptedWriteTest, IsCaughtByTheReadBackAndNoRestartFollows) {
  const uint32_t offset = GetParam();
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", offset);
  UpdateWorld world("corvane", {"--set", std::string("FAULTS.CORRUPT_WRITE=") + hex});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT", "/REB"};
  launch.environment["ZENTREL_DEBUG"] = "1";
  const ProcessResult result = world.Run(launch);

  EXPECT_EQ(result.exitStatus, 149) << Described(result);
  EXPECT_TRUE(world.ProgramRequested()) << world.Events();
  EXPECT_FALSE(world.RestartRequested("")) << world.Events();
  // The driver's read-back finds it and puts the ROM back.
  EXPECT_NE(result.standardError.find("The update failed. The previous BIOS was restored and verified."),
            std::string::npos)
      << result.standardError;
  EXPECT_NE(world.Events().find(std::string("the part reads back other bytes than written from ") + "0x"),
            std::string::npos)
      << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
  const std::vector<UpdateRecord> history = History(world);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].outcome, "restored");
  EXPECT_EQ(history[0].exitStatus, 149);
  EXPECT_FALSE(history[0].restart);
  // The ROM as it was is still there to be put back.
  ASSERT_EQ(Backups(world).size(), 1u);
  EXPECT_EQ(testing::ReadFileBytes(Backups(world)[0]), world.OriginalRom());
}

INSTANTIATE_TEST_SUITE_P(Offsets, CorruptedWriteTest, ::testing::Values(0x1234u, 0xC0FFEu),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return info.param < 0x40000 ? "FirstPiece" : "LaterPiece";
                         });

TEST_F(UpdateRecordsTest, AnInteractiveRunSaysTheRomWasPutBackAndOffersNoRestart) {
  UpdateWorld world("corvane", {"--set", "FAULTS.CORRUPT_WRITE=0x20"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  UpdateWorld::Launch launch;
  launch.standardInput = "OK\nOK\nOK\n";  // the update question, then the failure notice
  const ProcessResult result = world.Run(launch);

  EXPECT_EQ(result.exitStatus, 149) << Described(result);
  EXPECT_NE(result.standardOutput.find("The update failed. The previous BIOS was restored and verified."),
            std::string::npos)
      << result.standardOutput;
  EXPECT_EQ(result.standardOutput.find("Would you like to reboot now ?"), std::string::npos) << result.standardOutput;
  EXPECT_FALSE(world.RestartRequested("")) << world.Events();
}

TEST_F(UpdateRecordsTest, EveryProgrammingRunKeepsABackupOfTheRomBeforeIt) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  // Nothing verified, so that the second run flashes the same image again.
  ASSERT_TRUE(world.MakeProgram(OptionString({kKeepDmi, kKeepBootBlock})));
  ASSERT_EQ(world.RunSilent().exitStatus, 0);
  const std::vector<uint8_t> afterFirst = world.Rom();
  ASSERT_EQ(world.RunSilent().exitStatus, 0);

  const std::vector<std::string> backups = Backups(world);
  ASSERT_EQ(backups.size(), 2u);
  const std::vector<std::vector<uint8_t>> expected = {world.OriginalRom(), afterFirst};
  const std::vector<UpdateRecord> history = History(world);
  ASSERT_EQ(history.size(), 2u);
  for (size_t run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_TRUE(SameFile(history[run].backup, backups[run]));
    EXPECT_EQ(testing::ReadFileBytes(backups[run]), expected[run]) << "byte for byte the ROM before the run";
    const std::string name = fs::path(backups[run]).filename().string();
    EXPECT_EQ(testing::ReadTextFile(backups[run] + ".sha256"), Sha256Of(expected[run]) + "  " + name + "\n");
    EXPECT_EQ(history[run].backupSha256, Sha256Of(expected[run]));
    // Beside it, what it is of.
    const std::string metadata = testing::ReadTextFile(backups[run] + ".json");
    for (const std::string& field : std::vector<std::string>{"\"modelId\":\"ZT\"", "\"layout\":\"corvane\"",
                                                             "\"size\":1048576",
                                                             "\"sha256\":\"" + Sha256Of(expected[run]) + "\""}) {
      EXPECT_NE(metadata.find(field), std::string::npos) << field << " in " << metadata;
    }
  }
  // The first backup is named after the ROM it holds.
  EXPECT_NE(fs::path(backups[0]).filename().string().find("-V1.20"), std::string::npos) << backups[0];
}

TEST_F(UpdateRecordsTest, ABackupFolderThatCannotBeWrittenStopsTheRunBeforeAnyWrite) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  fs::create_directories(world.RootDir());
  // A plain file in the folder's place makes the backup fail for every user, while removed write
  // permission would not stop root.
  ASSERT_TRUE(testing::WriteTextFile(world.RootDir() + "/backups", "a file where the folder belongs"));

  const ProcessResult result = world.RunSilent({"/REB"});
  EXPECT_EQ(result.exitStatus, 131) << Described(result);
  // No request at all may reach the machine, which proves that the backup is made before
  // programming starts and not beside it.
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
  EXPECT_FALSE(world.RestartRequested("")) << world.Events();
  EXPECT_NE(result.standardError.find("Could not write the ROM backup " + world.RootDir() + "/backups/"),
            std::string::npos)
      << result.standardError;
  EXPECT_NE(result.standardError.find("Nothing was programmed."), std::string::npos) << result.standardError;
  // The history file lies in the root folder itself, so the run can still record its failure when
  // the backups folder is unusable.
  const std::vector<UpdateRecord> history = History(world);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].outcome, "failed");
  EXPECT_EQ(history[0].backup, "");
}

// One way for a run to end: how the world and the program are set up, what the user answers, and
// what the record must then say.
struct EndingCase {
  const char* name;
  // Extra options for building the world, such as another model for the new image or a programming
  // request that fails.
  std::vector<std::string> mkrom;
  // Without a value the program gets no option string and its defaults apply.
  std::optional<std::string> optionString;
  std::vector<std::string> arguments;
  // Lines for standard input, one for each question in order; a silent run needs none.
  std::string answers;
  const char* outcome;
  // Expected both from the process and in its record.
  int status;
  const char* writeCheck;
  bool restart;
};

std::vector<EndingCase> EndingCases() {
  const std::string checkModel = OptionString({kKeepDmi, kKeepBootBlock, kVerifyModelId});
  return {
      {"updated", {}, std::nullopt, {"/SILENT", "/REB"}, "", "updated", 0, "passed", true},
      {"modelRefused", {"--new-model", "QQ"}, checkModel, {"/SILENT"}, "", "refused", 144, "not run", false},
      {"programmingFailed", {"--program-ah", "0x86"}, std::nullopt, {"/SILENT"}, "", "failed", 149, "not run", false},
      // The update question answered Cancel on the terminal.
      {"cancelled", {}, std::nullopt, {}, "Cancel\n", "cancelled", 0, "not run", false},
      // Updated on the terminal, and the restart question answered OK.
      {"updatedAndRestarted", {}, std::nullopt, {}, "OK\nOK\n", "updated", 0, "passed", true},
  };
}

// GoogleTest finds this by the argument's type and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class HistoryEndingTest : public ::testing::TestWithParam<EndingCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(HistoryEndingTest, EachRunLeavesOneRecordOfHowItEnded) {
  const EndingCase& c = GetParam();
  UpdateWorld world("corvane", c.mkrom);
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(c.optionString));
  UpdateWorld::Launch launch;
  launch.arguments = c.arguments;
  launch.standardInput = c.answers;
  const ProcessResult result = world.Run(launch);
  EXPECT_EQ(result.exitStatus, c.status) << Described(result);

  const std::vector<UpdateRecord> history = History(world);
  ASSERT_EQ(history.size(), 1u);
  const UpdateRecord& r = history[0];
  EXPECT_EQ(r.run, "update");
  EXPECT_EQ(r.outcome, c.outcome);
  EXPECT_EQ(r.exitStatus, c.status);
  EXPECT_EQ(r.verifyAfterWrite.result, c.writeCheck);
  EXPECT_EQ(r.restart, c.restart);
  EXPECT_EQ(r.restart, world.RestartRequested("")) << world.Events();
  EXPECT_TRUE(SameFile(r.program, world.ProgramPath()));
  EXPECT_EQ(r.imageSource, "embedded");
  EXPECT_EQ(r.layout, "corvane");
  EXPECT_EQ(r.before.version, "V1.20");
  if (std::string(c.outcome) == "updated") {
    ASSERT_TRUE(r.after);
    EXPECT_EQ(r.after->version, "V1.21");
    // The machine's own DMI data, where the new image keeps it.
    const InspectReport image = Inspect("corvane", world.NewImagePath(), false);
    const std::vector<AreaRange> dmi = AreasOf(image, {"dmiArea"});
    ASSERT_EQ(dmi.size(), 1u);
    EXPECT_EQ(r.keptAreas, (std::vector<KeptAreaRecord>{{"DMI data", dmi[0].offset, dmi[0].length}}));
    EXPECT_EQ(r.bootBlock, "kept");
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Endings, HistoryEndingTest, ::testing::ValuesIn(EndingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRecordsTest, AnImageGivenWithFNamesItsFile) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  // A plain name is read from the program's folder.
  fs::copy_file(world.NewImagePath(), world.ProgramDir() + "/NEW.BIN");
  const ProcessResult result = world.RunSilent({"/F:NEW.BIN"});
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  const std::vector<UpdateRecord> history = History(world);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_TRUE(SameFile(history[0].imageSource, world.ProgramDir() + "/NEW.BIN"));
}

// A /F: file that could not be loaded is still the run's image source: the record
// names what was tried, never "embedded".
TEST_F(UpdateRecordsTest, AnFFileThatCouldNotBeLoadedIsStillNamed) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  fs::create_directory(world.ProgramDir() + "/FOLDER.BIN");
  std::vector<std::string> names = {"MISSING.BIN", "FOLDER.BIN"};
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((world.ProgramDir() + "/FIFO.BIN").c_str(), 0600), 0);
  names.insert(names.end(), {"FIFO.BIN", "/dev/null"});
#endif
  size_t runs = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const ProcessResult result = world.RunSilent({"/F:" + name});
    EXPECT_EQ(result.exitStatus, 129) << Described(result);
    const std::vector<UpdateRecord> history = History(world);
    ASSERT_EQ(history.size(), ++runs);
    const std::string expected = name.front() == '/' ? name : world.ProgramDir() + "/" + name;
    // Windows spells the path with its drive and backslashes.
    std::string recorded = history.back().imageSource;
    if (recorded.size() > 1 && recorded[1] == ':') recorded.erase(0, 2);
    std::replace(recorded.begin(), recorded.end(), '\\', '/');
    EXPECT_EQ(fs::path(recorded).lexically_normal(), fs::path(expected).lexically_normal());
    EXPECT_EQ(history.back().outcome, "refused");
  }
  EXPECT_TRUE(world.RomUnchanged());
}

TEST_F(UpdateRecordsTest, ZentrelHistoryPrintsTheRunsAndSurvivesATornLastLine) {
  UpdateWorld world("corvane", {"--new-model", "QQ"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(OptionString({kKeepDmi, kKeepBootBlock, kVerifyModelId}), "refused"));
  ASSERT_EQ(world.RunSilent().exitStatus, 144);
  ASSERT_TRUE(world.MakeProgram(OptionString({kKeepDmi, kKeepBootBlock}), "update"));
  ASSERT_EQ(world.RunSilent({"/REB"}).exitStatus, 0);

  const ProcessResult table = HistoryTool(world, {});
  EXPECT_EQ(table.exitStatus, 0) << table.standardError;
  EXPECT_EQ(table.standardError, "");
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = table.standardOutput.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(table.standardOutput.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 3u) << table.standardOutput;
  EXPECT_EQ(lines[0].rfind("TIME", 0), 0u) << lines[0];
  EXPECT_NE(lines[1].find("refused"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("144"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("updated"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("V1.20 -> V1.21"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("passed"), std::string::npos) << lines[2];

  const ProcessResult last = HistoryTool(world, {"--last"});
  EXPECT_EQ(last.exitStatus, 0);
  EXPECT_NE(last.standardOutput.find("outcome: updated\n"), std::string::npos) << last.standardOutput;
  EXPECT_NE(last.standardOutput.find("restart: asked\n"), std::string::npos) << last.standardOutput;
  const std::string program = History(world).back().program;
  EXPECT_TRUE(SameFile(program, world.ProgramPath()));
  EXPECT_NE(last.standardOutput.find("program: " + program + "\n"), std::string::npos) << last.standardOutput;

  // A crash in the middle of the next record's write.
  const std::string historyPath = world.RootDir() + "/history.jsonl";
  ASSERT_TRUE(testing::WriteTextFile(historyPath, testing::ReadTextFile(historyPath) + "{\"time\":\"2026-12-1"));
  const ProcessResult torn = HistoryTool(world, {"--json"});
  EXPECT_EQ(torn.exitStatus, 0);
  // The refused run wrote its outcome alone, the update its intent and its outcome.
  EXPECT_NE(torn.standardError.find("the last line (4) is incomplete"), std::string::npos) << torn.standardError;
  const HistoryContents reparsed = ParseHistory(testing::ReadTextFile(historyPath));
  EXPECT_EQ(reparsed.records.size(), 2u);
  EXPECT_EQ(std::count(torn.standardOutput.begin(), torn.standardOutput.end(), '{'), 2 * (1 + 2 + 1))
      << "two records, each with before, after and the verify-after-write object";

  // The next run's record still reads.
  ASSERT_EQ(world.RunSilent().exitStatus, 0);
  const ProcessResult afterCrash = HistoryTool(world, {"--last"});
  EXPECT_EQ(afterCrash.exitStatus, 0);
  EXPECT_NE(afterCrash.standardOutput.find("outcome: updated\n"), std::string::npos);
  // --last reads only the file's end; the whole table meets the torn line.
  EXPECT_EQ(afterCrash.standardError, "");
  const ProcessResult tableAfterCrash = HistoryTool(world, {});
  EXPECT_NE(tableAfterCrash.standardError.find("line 4 is not a history record"), std::string::npos)
      << tableAfterCrash.standardError;
  EXPECT_EQ(ParseHistory(testing::ReadTextFile(historyPath)).records.size(), 3u);
}

}  // namespace
}  // namespace zentrel::e2e
