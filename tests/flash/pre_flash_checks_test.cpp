// The questions and the power test before a flash: results, exit codes, and when the
// power test is applied at all.
#include "flash/pre_flash_checks.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "flash_fixture.h"
#include "records/bios_image.h"
#include "platform/win32api/message_box.h"

namespace zentrel::flashtest {
namespace {

using platform::IDCANCEL;
using platform::IDNO;
using platform::IDOK;
using platform::IDYES;

// One run of the questions. The answers are used up in the order the boxes appear, and an exit
// code of 77 means that the checks left the value set by the test untouched.
struct CheckCase {
  const char* name;
  int clearDmi;
  int writeBootBlock;
  int fileNameGiven;
  std::deque<int> answers;
  int result;
  int exitCode;
  size_t boxesShown;
};

class PreFlashChecksTest : public FlashFixture, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(PreFlashChecksTest, AnswersDecideTheResult) {
  const CheckCase& c = GetParam();
  RunOptions.clearDmiData = c.clearDmi;
  RunOptions.writeBootBlock = c.writeBootBlock;
  RunOptions.fileNameGiven = c.fileNameGiven;
  boxes.answers = c.answers;
  ExitCode = 77;  // shows which cases leave it alone

  EXPECT_EQ(PreFlashChecks(page), c.result);
  EXPECT_EQ(ExitCode, c.exitCode);
  EXPECT_EQ(boxes.boxes.size(), c.boxesShown);
  // The power option is not set in these cases, so the questions alone must not touch the
  // firmware.
  EXPECT_TRUE(firmware.Calls().empty());
}

// The order is DMI, boot block, update, and the first refusal ends it: DmiNoAsksNothingMore has
// all three due but shows 1 box, and DmiYesBootBlockNo stops at 2 with code 15. A given file name
// drops the update question. Cancelling that question differs from a No, as it stores no exit
// code.
INSTANTIATE_TEST_SUITE_P(
    Questions, PreFlashChecksTest,
    ::testing::Values(CheckCase{"NothingToAsk", 0, 0, 1, {}, preflash::kGoOn, 77, 0},
                      CheckCase{"UpdateOk", 0, 0, 0, {IDOK}, preflash::kGoOn, 77, 1},
                      CheckCase{"UpdateCancel", 0, 0, 0, {IDCANCEL}, preflash::kCancelled, 77, 1},
                      CheckCase{"DmiNo", 1, 0, 1, {IDNO}, preflash::kRefused, 14, 1},
                      CheckCase{"DmiYes", 1, 0, 1, {IDYES}, preflash::kGoOn, 77, 1},
                      CheckCase{"DmiNoAsksNothingMore", 1, 1, 0, {IDNO}, preflash::kRefused, 14, 1},
                      CheckCase{"BootBlockNo", 0, 1, 1, {IDNO}, preflash::kRefused, 15, 1},
                      CheckCase{"DmiYesBootBlockNo", 1, 1, 0, {IDYES, IDNO}, preflash::kRefused, 15, 2},
                      CheckCase{"AllYesThenOk", 1, 1, 0, {IDYES, IDYES, IDOK}, preflash::kGoOn, 77, 3},
                      CheckCase{"AllYesThenCancel", 1, 1, 0, {IDYES, IDYES, IDCANCEL}, preflash::kCancelled,
                                77, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether the test was applied is kept apart from the result, because a skipped test and a passed
// one both end in kGoOn.
struct PowerCase {
  const char* name;
  int verifyPower;
  uint32_t romFlags;
  bool powerSucceeds;
  bool tested;
  int result;
};

class PowerApplicationTest : public FlashFixture, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerApplicationTest, AppliedOnlyWithTheOptionAndTheFirmwareMark) {
  const PowerCase& c = GetParam();
  RunOptions.verifyPower = c.verifyPower;
  RomInfo.flags = c.romFlags;
  firmware.script.powerSucceeds = c.powerSucceeds;

  EXPECT_EQ(PreFlashChecks(page), c.result);
  EXPECT_EQ(firmware.Count("power"), c.tested ? 1 : 0);
  EXPECT_EQ(ExitCode, c.result == preflash::kRefused ? 16 : 0);
}

// Bit 0x02 is the mark that counts. 0x02 | 0x08 is 0x0A and still holds it, while 0x08 | 0x10 |
// 0x01 is 0x19 and does not. The rows that expect no test have weak power, so a test applied by
// mistake would show as a refusal.
INSTANTIATE_TEST_SUITE_P(
    Power, PowerApplicationTest,
    ::testing::Values(PowerCase{"OptionAndMarkWeak", 1, 0x02, false, true, preflash::kRefused},
                      PowerCase{"OptionAndMarkGood", 1, 0x02, true, true, preflash::kGoOn},
                      PowerCase{"MarkAmongLayoutBits", 1, 0x02 | 0x08, false, true, preflash::kRefused},
                      PowerCase{"OptionWithoutMark", 1, 0x08 | 0x10 | 0x01, false, false, preflash::kGoOn},
                      PowerCase{"MarkWithoutOption", 0, 0x02, false, false, preflash::kGoOn},
                      PowerCase{"Neither", 0, 0, false, false, preflash::kGoOn}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlashFixture, PowerFailureInQuietRunsStoresTheCodeWithoutABox) {
  for (const Mode mode : {Mode::Silent, Mode::Remote}) {
    // Reset for each mode, so that 16 is known to come from this round.
    ExitCode = 0;
    ApplyMode(mode);
    RunOptions.verifyPower = 1;
    RomInfo.flags = layout::kPowerCheck;
    firmware.script.powerSucceeds = false;
    EXPECT_EQ(PreFlashChecks(page), preflash::kRefused) << ModeName(mode);
    EXPECT_EQ(ExitCode, 16) << ModeName(mode);
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FlashFixture, PowerIsTestedAfterTheQuestionsAndBeforeTheUpdateQuestion) {
  RunOptions.clearDmiData = 1;
  // Without a file name the update question is due as well. Its absence from the two boxes shows
  // that the power failure ended the checks before it.
  RunOptions.fileNameGiven = 0;
  RunOptions.verifyPower = 1;
  RomInfo.flags = layout::kPowerCheck;
  firmware.script.powerSucceeds = false;
  // One answer is enough for the DMI question; the second box only reports the failure.
  boxes.answers = {IDYES};
  EXPECT_EQ(PreFlashChecks(page), preflash::kRefused);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Are you sure want to clear DMI Data?", kPowerMessage}));
  EXPECT_EQ(boxes.boxes[1].caption, "Zentrel Error");
}

}  // namespace
}  // namespace zentrel::flashtest
