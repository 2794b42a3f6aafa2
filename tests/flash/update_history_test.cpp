// The history record of each way a flash sequence ends: one line a run, with how it
// ended, the backup, the read-back, the status and the restart.
#include "flash/update_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "flash/flash_sequence.h"
#include "flash/history_json.h"
#include "flash_fixture.h"
#include "image/checksum.h"
#include "platform/host/user.h"
#include "platform/host/utc_time.h"
#include "records/bios_image.h"
#include "records/run_options.h"
#include "records/run_state.h"

namespace zentrel::flashtest {
namespace {

using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;

// Drives FlashBios to each kind of ending and reads back the line it appends to history.jsonl. The
// parameterised test applies the mode, lets the case arrange options and firmware failures, queues
// the answers to the message boxes, runs once and compares the parsed record with the row. The
// remaining tests cover the record's description of the ROM before and after, its place ahead of
// the restart, appending across runs, and a history that cannot be written. Options, ROM data and
// image data are globals shared with the sequence, so they must be set before the call.
struct EndingCase {
  const char* name;
  Mode mode;
  void (*arrange)(FirmwareScript&, std::vector<uint8_t>& rom);
  std::deque<int> answers;
  const char* outcome;
  int resultCode;
  int exitStatus;
  bool backup;
  const char* writeCheck;
  bool restart;
  bool merged;
};

void Nothing(FirmwareScript&, std::vector<uint8_t>&) {}
void Reboot(FirmwareScript&, std::vector<uint8_t>&) { RunOptions.reboot = 1; }
void AskUpdate(FirmwareScript&, std::vector<uint8_t>&) { RunOptions.fileNameGiven = 0; }
void ClearDmi(FirmwareScript&, std::vector<uint8_t>&) { RunOptions.clearDmiData = 1; }
// The refusal is arranged from three sides: the option asks for the power check, the ROM's flag
// calls for it, and the firmware's answer fails.
void WeakPower(FirmwareScript& script, std::vector<uint8_t>&) {
  RunOptions.verifyPower = 1;
  RomInfo.flags |= layout::kPowerCheck;
  script.powerSucceeds = false;
}
void EmptyImage(FirmwareScript&, std::vector<uint8_t>&) { ImageRecord.size = 0; }
void NoDevice(FirmwareScript& script, std::vector<uint8_t>&) { script.openSucceeds = false; }
// Asks for a restart as well, so the row's restart of false shows that a failure cancels the
// request.
void ProgramFails(FirmwareScript& script, std::vector<uint8_t>&) {
  RunOptions.reboot = 1;
  script.programSucceeds = false;
}
// The request itself succeeds and one byte is changed afterwards, so only the read-back can
// notice. The test expects this same offset, 0x1234, in the record.
void CorruptWrite(FirmwareScript& script, std::vector<uint8_t>&) {
  RunOptions.reboot = 1;
  script.afterProgramming = [](std::vector<uint8_t>& flash) { flash[0x1234] ^= 0xFF; };
}
// A plain file takes the folder's place. The path comes from the environment because an arrange
// function is not handed the fixture; a failed ASSERT here leaves this function, not the test that
// called it.
void NoBackupFolder(FirmwareScript&, std::vector<uint8_t>&) {
  ASSERT_TRUE(testing::WriteTextFile(std::string(std::getenv("ZENTREL_SYSTEM_ROOT")) + "/backups", "x"));
}

constexpr Mode I = Mode::Interactive;
constexpr Mode S = Mode::Silent;

const EndingCase kEndings[] = {
    {"updatedWithReboot", S, Reboot, {}, "updated", 0, 0, true, "passed", true, true},
    {"updatedPromptOk", I, Nothing, {IDOK}, "updated", 0, 0, true, "passed", true, true},
    {"updatedPromptCancel", I, Nothing, {IDCANCEL}, "updated", 0, 0, true, "passed", false, true},
    {"dmiQuestionNo", I, ClearDmi, {IDNO}, "declined", 14, 0, false, "not run", false, false},
    {"updateQuestionCancelled", I, AskUpdate, {IDCANCEL}, "cancelled", 0, 0, false, "not run", false, false},
    {"powerTooWeak", S, WeakPower, {}, "refused", 16, 128, false, "not run", false, false},
    {"imageRefused", S, EmptyImage, {}, "refused", 2, 129, false, "not run", false, false},
    {"deviceWontOpen", S, NoDevice, {}, "failed", 6, 152, false, "not run", false, true},
    {"programmingFailed", S, ProgramFails, {}, "failed", 5, 149, true, "not run", false, true},
    // The driver said it wrote; the ROM reads otherwise: told as damaged.
    {"writeDidNotTake", S, CorruptWrite, {}, "damaged", 5, 149, true, "failed", false, true},
    {"noBackup", S, NoBackupFolder, {}, "failed", 18, 131, false, "not run", false, true},
};

class HistoryEndingTest : public FlashFixture, public ::testing::WithParamInterface<EndingCase> {
 protected:
  void SetUp() override {
    FlashFixture::SetUp();
    platform::SetUtcNowForTesting(1797631536);
  }
  void TearDown() override {
    platform::SetUtcNowForTesting(std::nullopt);
    FlashFixture::TearDown();
  }
};

HistoryContents ReadHistory(const std::string& root) {
  return ParseHistory(testing::ReadTextFile(root + "/history.jsonl"));
}

TEST_P(HistoryEndingTest, AppendsOneRecordThatSaysHowTheRunEnded) {
  const EndingCase& c = GetParam();
  // The mode goes first, so the case's own settings are laid on top of it.
  ApplyMode(c.mode);
  c.arrange(firmware.script, rom);
  boxes.answers = c.answers;
  ::testing::internal::CaptureStderr();
  FlashBios(page);
  ::testing::internal::GetCapturedStderr();

  const HistoryContents history = ReadHistory(systemRoot.path());
  // Checked before the count, so a line that does not parse is reported as such and not as a
  // missing record.
  ASSERT_TRUE(history.problems.empty());
  ASSERT_EQ(history.records.size(), 1u);
  const UpdateRecord& r = history.records[0];
  EXPECT_EQ(r.outcome, c.outcome);
  EXPECT_EQ(r.run, "update");
  EXPECT_EQ(r.resultCode, c.resultCode);
  EXPECT_EQ(r.exitStatus, c.exitStatus);
  EXPECT_EQ(r.backup.empty(), !c.backup) << r.backup;
  EXPECT_EQ(r.backupSha256.empty(), !c.backup);
  EXPECT_EQ(r.verifyAfterWrite.result, c.writeCheck);
  // The offset has a meaning only for a failed check; otherwise it must stay 0.
  EXPECT_EQ(r.verifyAfterWrite.offset, std::string(c.writeCheck) == "failed" ? 0x1234u : 0u);
  EXPECT_EQ(r.restart, c.restart);
  EXPECT_EQ(r.after.has_value(), c.merged);
  EXPECT_EQ(r.time, "2026-12-18T22:05:36Z");
  EXPECT_EQ(r.user, platform::UserName());
  if (c.backup) {
    EXPECT_TRUE(testing::FileExists(r.backup)) << r.backup;
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, HistoryEndingTest, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

// Reuses the fixed clock of the parameterised fixture. Its tests are plain TEST_F and have no
// parameter, so they must not call GetParam.
class HistoryRecordTest : public HistoryEndingTest {};

TEST_F(HistoryRecordTest, DescribesTheRomBeforeAndTheRomTheUpdateWrites) {
  ApplyMode(Mode::Silent);
  std::memcpy(RomInfo.modelId, "ZT1", 4);
  std::strcpy(RomInfo.version, "V1.20");
  std::strcpy(RomInfo.releaseDateText, "03/16/09");
  // The record's "before" is expected to carry this sum, so it has to match the bytes in rom.
  RomInfo.checksum = SumBytes(rom.data(), rom.size());
  std::memcpy(ImageRecord.modelId, "ZT1", 4);
  std::strcpy(ImageRecord.version, "V1.21");
  std::strcpy(ImageRecord.releaseDateText, "03/16/10");
  for (uint32_t i = 12; i < kRomSize; ++i) buffer[i] = static_cast<uint8_t>(i);  // after the signature
  // Must follow the loop, which would overwrite the marker.
  std::memcpy(buffer.data() + 0x100, "T!FR", 4);  // the flash module the resulting ROM must hold
  // Keeping the boot block makes the resulting ROM a mix of image and old ROM. The size flag adds
  // "size" to the checks listed in the record.
  ProgramFlags |= flags::kKeepBootBlock | flags::kVerifySize;
  FlashBios(page);
  ASSERT_EQ(ExitCode, 0);

  const HistoryContents history = ReadHistory(systemRoot.path());
  ASSERT_EQ(history.records.size(), 1u);
  const UpdateRecord& r = history.records[0];
  EXPECT_EQ(r.layout, "corvane");
  EXPECT_EQ(r.before, (RomIdentity{"ZT1", "V1.20", "03/16/09", SumBytes(rom.data(), rom.size())}));
  // Below the boot block the image's bytes, in it the ROM's own.
  std::vector<uint8_t> written(buffer.begin(), buffer.begin() + (kRomSize - 0x10000));
  // The last 0x10000 bytes come from the old ROM, so the expected "after" checksum is that of the
  // merged contents, not of the image alone.
  written.insert(written.end(), rom.end() - 0x10000, rom.end());
  ASSERT_TRUE(r.after);
  EXPECT_EQ(*r.after, (RomIdentity{"ZT1", "V1.21", "03/16/10", SumBytes(written.data(), written.size())}));
  EXPECT_EQ(r.bootBlock, "kept");
  EXPECT_EQ(r.verification, (std::vector<std::string>{"size", "signature"}));
  EXPECT_EQ(r.imageSource, "embedded");
}

TEST_F(HistoryRecordTest, TheRecordIsKeptBeforeTheRestartIsAsked) {
  ApplyMode(Mode::Silent);
  RunOptions.reboot = 1;
  size_t recordsAtRestart = 0;
  bool restartRecorded = false;
  // Reads the file at the moment of the restart request, since a real restart would leave no later
  // chance to write it.
  firmware.script.onReboot = [&] {
    const HistoryContents history = ReadHistory(systemRoot.path());
    recordsAtRestart = history.records.size();
    // The count is tested first, so records[0] is not touched when the history is empty.
    restartRecorded = recordsAtRestart == 1 && history.records[0].restart;
  };
  FlashBios(page);
  EXPECT_EQ(firmware.Count("reboot"), 1);
  EXPECT_EQ(recordsAtRestart, 1u);
  EXPECT_TRUE(restartRecorded);
  EXPECT_EQ(ReadHistory(systemRoot.path()).records.size(), 1u) << "and not a second time";
}

TEST_F(HistoryRecordTest, EveryRunAddsItsOwnLine) {
  ApplyMode(Mode::Silent);
  FlashBios(page);
  // Makes the second run end differently, so the two lines can be told apart and their order,
  // oldest first, is checked.
  firmware.script.programSucceeds = false;
  RunOptions.imageLoaded = 1;
  FlashBios(page);
  const HistoryContents history = ReadHistory(systemRoot.path());
  ASSERT_EQ(history.records.size(), 2u);
  EXPECT_EQ(history.records[0].outcome, "updated");
  EXPECT_EQ(history.records[1].outcome, "failed");
}

// Without its intent line a write could go unrecorded: nothing is programmed, and the
// backup taken for it is taken back.
TEST_F(HistoryRecordTest, AHistoryThatCannotBeWrittenStopsTheRunBeforeProgramming) {
  ApplyMode(Mode::Silent);
  ASSERT_TRUE(std::filesystem::create_directory(systemRoot / "history.jsonl"));
  ::testing::internal::CaptureStderr();
  FlashBios(page);
  const std::string standardError = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ExitStatusOf(ExitCode), 131);
  EXPECT_EQ(firmware.Count("program"), 0);
  EXPECT_NE(standardError.find("Could not record the update in the history " + (systemRoot / "history.jsonl") +
                               ": Is a directory (EISDIR). Nothing was programmed."),
            std::string::npos)
      << standardError;
  EXPECT_TRUE(std::filesystem::is_empty(systemRoot / "backups"));
}

}  // namespace
}  // namespace zentrel::flashtest
