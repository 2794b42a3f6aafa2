// The flash sequence's failure table and its result paths, in interactive, silent and
// remote runs, on a page without a machine.
#include "flash/flash_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <ostream>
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
using Calls = std::vector<std::string>;
using Lines = std::vector<std::string>;

// Silent runs write none of these status lines. Remote runs write the first and the OK line, but
// get no error line.
constexpr char kProgramming[] = "Programming.........";
constexpr char kProgramOk[] = "Program BIOS OK !!!!!!";
constexpr char kProgramError[] = "Program BIOS Error !!!!!!";
// A request that reported success is followed by the read-back of the ROM.
const Calls kProgrammedCalls{"open", "zsbi", "program", "read", "close"};
// A failed request leaves out the read-back, yet the device is still closed.
const Calls kFailedProgramCalls{"open", "zsbi", "program", "close"};

// One row of the failure table: a mode, a set-up step, the answers given to the boxes, and
// everything FlashBios must leave behind. Rows sharing a name differ in mode, so each set of three
// shows how the same trouble ends with and without boxes.
struct SequenceCase {
  const char* name;
  Mode mode;
  // A plain function pointer cannot capture the fixture, so a set-up step reaches the script
  // through its argument and the rest through the globals RunOptions, RomInfo and ImageRecord.
  void (*arrange)(FirmwareScript&);
  // Handed to the boxes in the order they appear. In quiet rows no box opens, so IDNO there proves
  // that the answer has no effect.
  std::deque<int> answers;
  int exitCode;
  std::vector<std::string> boxes;
  Lines lines;
  Calls calls;
  // True for one row only, the failed request in a remote run.
  bool progressShownAtEnd;
};

// Leaves the fixture as it is: a loaded image, automatic flashing, a given file name and firmware
// that succeeds at each request.
void Nothing(FirmwareScript&) {}
void ClearDmi(FirmwareScript&) { RunOptions.clearDmiData = 1; }
void WriteBootBlock(FirmwareScript&) { RunOptions.writeBootBlock = 1; }
void ClearDmiAndWriteBootBlock(FirmwareScript&) {
  RunOptions.clearDmiData = 1;
  RunOptions.writeBootBlock = 1;
}
// The refusal takes the option, the ROM's flag and a failing answer together. The flag is ORed in
// to keep whatever other bits RomInfo already has.
void WeakPower(FirmwareScript& script) {
  RunOptions.verifyPower = 1;
  RomInfo.flags |= layout::kPowerCheck;
  script.powerSucceeds = false;
}
// Undoes the fixture's fileNameGiven = 1, which otherwise suppresses the question.
void AskUpdateQuestion(FirmwareScript&) { RunOptions.fileNameGiven = 0; }
// Only the recorded size changes; the buffer and its signature stay, so the size alone causes the
// refusal.
void EmptyImage(FirmwareScript&) { ImageRecord.size = 0; }
// Gives 0x1FFFF against a ROM of 0x20000, the smallest shortfall there is.
void ImageOneByteShort(FirmwareScript&) { ImageRecord.size -= 1; }
// With no device opened, the expected calls end at "open" and hold no "close".
void DeviceWontOpen(FirmwareScript& script) { script.openSucceeds = false; }
// This refusal comes after the device has opened, so its rows expect a "close" as well.
void BiosUnsupported(FirmwareScript& script) { script.zsbiSucceeds = false; }
void ProgrammingFails(FirmwareScript& script) { script.programSucceeds = false; }

const Lines kNoLines{};
const std::vector<std::string> kNoBoxes{};
const Calls kNoCalls{};
// Short names that keep a table row readable; the restart cases below use them too.
constexpr Mode I = Mode::Interactive;
constexpr Mode S = Mode::Silent;
constexpr Mode R = Mode::Remote;

// Built at start-up by copying the constants above, such as kNoLines and kProgrammedCalls. Those
// need to stay defined before it in this file, because objects of one file are initialised in the
// order they are written. To trace a row: "DmiNo" interactive answers No, ends with 14 and makes
// no firmware call, while its silent twin asks nothing, programs and ends with 0.
const std::vector<SequenceCase> kCases = {
    // A question answered No refuses; quiet runs ask nothing and go on.
    {"DmiNo", I, ClearDmi, {IDNO}, 14, {"Are you sure want to clear DMI Data?"}, kNoLines, kNoCalls, false},
    {"DmiNo", S, ClearDmi, {IDNO}, 0, kNoBoxes, kNoLines, kProgrammedCalls, false},
    {"DmiNo", R, ClearDmi, {IDNO}, 0, kNoBoxes, {kProgramming, kProgramOk}, kProgrammedCalls, false},
    {"BootBlockNo", I, WriteBootBlock, {IDNO}, 15, {"Are you sure want to write BootBlock?"}, kNoLines,
     kNoCalls, false},
    {"BootBlockNo", S, WriteBootBlock, {IDNO}, 0, kNoBoxes, kNoLines, kProgrammedCalls, false},
    {"BootBlockNo", R, WriteBootBlock, {IDNO}, 0, kNoBoxes, {kProgramming, kProgramOk}, kProgrammedCalls,
     false},
    {"DmiYesBootBlockNo", I, ClearDmiAndWriteBootBlock, {IDYES, IDNO}, 15,
     {"Are you sure want to clear DMI Data?", "Are you sure want to write BootBlock?"}, kNoLines, kNoCalls,
     false},
    // The power test refuses in every mode.
    {"PowerFailed", I, WeakPower, {}, 16, {kPowerMessage}, kNoLines, {"power"}, false},
    {"PowerFailed", S, WeakPower, {}, 16, kNoBoxes, kNoLines, {"power"}, false},
    {"PowerFailed", R, WeakPower, {}, 16, kNoBoxes, kNoLines, {"power"}, false},
    // Cancel on the update question leaves ExitCode alone.
    {"UpdateCancelled", I, AskUpdateQuestion, {IDCANCEL}, 0, {kUpdateQuestion}, kNoLines, kNoCalls, false},
    {"UpdateCancelled", S, AskUpdateQuestion, {IDCANCEL}, 0, kNoBoxes, kNoLines, kProgrammedCalls, false},
    {"UpdateCancelled", R, AskUpdateQuestion, {IDCANCEL}, 0, kNoBoxes, {kProgramming, kProgramOk},
     kProgrammedCalls, false},
    // Verification reports its own refusal.
    {"VerifyRefused", I, EmptyImage, {}, 2, {"File size error !"}, {"File size is zero !!"}, kNoCalls, false},
    {"VerifyRefused", S, EmptyImage, {}, 2, kNoBoxes, kNoLines, kNoCalls, false},
    {"VerifyRefused", R, EmptyImage, {}, 2, kNoBoxes, kNoLines, kNoCalls, false},
    // An image short of the ROM size never reaches the device, even with the size check off.
    {"ImageShort", I, ImageOneByteShort, {}, 2, {"File size compare error !"}, {"File size is mismatch !!"},
     kNoCalls, false},
    {"ImageShort", S, ImageOneByteShort, {}, 2, kNoBoxes, kNoLines, kNoCalls, false},
    {"ImageShort", R, ImageOneByteShort, {}, 2, kNoBoxes, kNoLines, kNoCalls, false},
    {"DeviceOpenFailed", I, DeviceWontOpen, {}, 6, {"Device Driver Open Fail !"}, kNoLines, {"open"}, false},
    {"DeviceOpenFailed", S, DeviceWontOpen, {}, 6, kNoBoxes, kNoLines, {"open"}, false},
    {"DeviceOpenFailed", R, DeviceWontOpen, {}, 6, kNoBoxes, kNoLines, {"open"}, false},
    {"SupportCheckFailed", I, BiosUnsupported, {}, 6, {"Check BIOS Support Fail !"}, kNoLines,
     {"open", "zsbi", "close"}, false},
    {"SupportCheckFailed", S, BiosUnsupported, {}, 6, kNoBoxes, kNoLines, {"open", "zsbi", "close"}, false},
    {"SupportCheckFailed", R, BiosUnsupported, {}, 6, kNoBoxes, kNoLines, {"open", "zsbi", "close"}, false},
    // A failed request: a remote run keeps the dialog on screen and adds no error line.
    {"ProgramFailed", I, ProgrammingFails, {}, 5, {"Program ROM Fail !"}, {kProgramming, kProgramError},
     kFailedProgramCalls, false},
    {"ProgramFailed", S, ProgrammingFails, {}, 5, kNoBoxes, kNoLines, kFailedProgramCalls, false},
    {"ProgramFailed", R, ProgrammingFails, {}, 5, kNoBoxes, {kProgramming}, kFailedProgramCalls, true},
    // Success: the prompt (Cancel by default) only where boxes may be shown.
    {"Success", I, Nothing, {}, 0, {kSuccessPrompt}, {kProgramming, kProgramOk}, kProgrammedCalls, false},
    {"Success", S, Nothing, {}, 0, kNoBoxes, kNoLines, kProgrammedCalls, false},
    {"Success", R, Nothing, {}, 0, kNoBoxes, {kProgramming, kProgramOk}, kProgrammedCalls, false},
};

// GoogleTest finds this through the namespace of SequenceCase and prints, for example, "DmiNo
// silent" for a failing row.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name << " " << ModeName(c.mode); }

// FlashFixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class FlashSequenceTableTest : public FlashFixture, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(FlashSequenceTableTest, EndsWithTheCodeBoxesAndLinesOfItsRow) {
  const SequenceCase& c = GetParam();
  // The mode, the set-up step and the answers all have to be in place before FlashBios, which runs
  // the sequence to its end before it returns.
  ApplyMode(c.mode);
  c.arrange(firmware.script);
  boxes.answers = c.answers;

  FlashBios(page);

  EXPECT_EQ(ExitCode, c.exitCode);
  EXPECT_EQ(BoxTexts(), c.boxes);
  EXPECT_EQ(page.statusList.lines, c.lines);
  EXPECT_EQ(firmware.Calls(), c.calls);
  EXPECT_EQ(page.recordingProgress.shown, c.progressShownAtEnd);
  for (const auto& box : boxes.boxes) EXPECT_EQ(box.owner, page.owner) << box.text;
  // Stricter than the check of shown above, which would also pass if the dialog had appeared and
  // been hidden again.
  if (c.mode == Mode::Silent) {
    EXPECT_TRUE(page.recordingProgress.calls.empty());
  }

  // Every way out closes an automatic run's main window, exactly once.
  ASSERT_EQ(page.posted.size(), 1u);
  // Together with the count of one, this proves that the single posted message is the close and
  // nothing else.
  EXPECT_TRUE(ClosePosted());

  // Worked out from the row's expected calls, so a failed request counts too: "ProgramFailed" ends
  // with both flags at 0. A run refused earlier, such as "DeviceOpenFailed", keeps the image
  // loaded and flashInProgress at 1.
  const bool programmed = std::count(c.calls.begin(), c.calls.end(), "program") == 1;
  EXPECT_EQ(RunOptions.flashInProgress, programmed ? 0 : 1);
  EXPECT_EQ(RunOptions.imageLoaded, programmed ? 0 : 1);
  EXPECT_EQ(RunOptions.programmingActive, 0);
}

// Names come out like "DmiNo_silent". GoogleTest accepts only letters, digits and underscores here
// and needs each name to be unique, so a row name must not repeat within one mode.
INSTANTIATE_TEST_SUITE_P(FailureTable, FlashSequenceTableTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SequenceCase>& info) {
                           return std::string(info.param.name) + "_" + ModeName(info.param.mode);
                         });

class FlashSequenceTest : public FlashFixture {};

// Three boxes in one run: the DMI question answered Yes, the update question answered OK, then the
// failure report, for which no answer is scripted. Questions and errors share the icon and differ
// in caption and buttons.
TEST_F(FlashSequenceTest, BoxesCarryTheirCaptionsAndStyles) {
  RunOptions.clearDmiData = 1;
  RunOptions.fileNameGiven = 0;
  firmware.script.programSucceeds = false;
  boxes.answers = {IDYES, IDOK};

  FlashBios(page);

  // Stops the test here if a box is absent, since the lines below index all three.
  ASSERT_EQ(boxes.boxes.size(), 3u);
  const unsigned warning = platform::MB_ICONWARNING | platform::MB_TOPMOST;
  EXPECT_EQ(boxes.boxes[0].caption, "Zentrel Warning");
  EXPECT_EQ(boxes.boxes[0].style, platform::MB_YESNO | warning);
  EXPECT_EQ(boxes.boxes[1].text, kUpdateQuestion);
  EXPECT_EQ(boxes.boxes[1].caption, "Zentrel Warning");
  EXPECT_EQ(boxes.boxes[1].style, platform::MB_OKCANCEL | warning);
  EXPECT_EQ(boxes.boxes[2].text, "Program ROM Fail !");
  EXPECT_EQ(boxes.boxes[2].caption, "Zentrel Error");
  EXPECT_EQ(boxes.boxes[2].style, platform::MB_OK | warning);
}

// The restart is requested only after the device has closed. The fixture puts one line into the
// new list, so an empty list shows that the sequence cleared it.
TEST_F(FlashSequenceTest, SuccessPromptAnsweredOkRestartsAndEmptiesTheNewList) {
  boxes.answers = {IDOK};
  FlashBios(page);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].caption, "Program Successfully");
  EXPECT_EQ(boxes.boxes[0].style, platform::MB_OKCANCEL | platform::MB_TOPMOST);
  EXPECT_EQ(firmware.Calls(), (Calls{"open", "zsbi", "program", "read", "close", "reboot"}));
  EXPECT_TRUE(page.newBiosList.lines.empty());
}

TEST_F(FlashSequenceTest, SuccessPromptCancelledLeavesTheMachineRunningWithTheNewListEmpty) {
  boxes.answers = {IDCANCEL};
  FlashBios(page);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kSuccessPrompt});
  EXPECT_EQ(firmware.Count("reboot"), 0);
  EXPECT_EQ(firmware.Count("shutdown"), 0);
  EXPECT_TRUE(page.newBiosList.lines.empty());
  EXPECT_EQ(ExitCode, 0);
}

// Options for a restart and the calls they lead to, which are appended to those of a successful
// flash.
struct RestartCase {
  Mode mode;
  int reboot;
  int shutdown;
  Calls afterClose;  // what follows the device's close
  // False in the silent rows: there the list keeps the line the fixture gave it.
  bool newListEmptied;
};

class FlashRestartTest : public FlashFixture, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(FlashRestartTest, RestartsAsAskedButNeverInRemoteRuns) {
  const RestartCase& c = GetParam();
  ApplyMode(c.mode);
  RunOptions.reboot = c.reboot;
  RunOptions.shutdown = c.shutdown;

  FlashBios(page);

  // For an interactive run with both options set, the five calls of a successful flash are
  // followed by "reboot" and "shutdown", seven in all.
  Calls expected = kProgrammedCalls;
  expected.insert(expected.end(), c.afterClose.begin(), c.afterClose.end());
  EXPECT_EQ(firmware.Calls(), expected);
  EXPECT_TRUE(boxes.boxes.empty()) << "no success prompt once a restart is chosen or in quiet runs";
  EXPECT_EQ(page.newBiosList.lines.empty(), c.newListEmptied);
  EXPECT_EQ(ExitCode, 0);
}

// An interactive run with neither option is left out because it shows the success prompt, which
// this test forbids; the two prompt tests above cover it. In remote runs both options are ignored,
// yet the list is still emptied.
INSTANTIATE_TEST_SUITE_P(Restart, FlashRestartTest,
                         ::testing::Values(RestartCase{I, 1, 0, {"reboot"}, true},
                                           RestartCase{I, 0, 1, {"shutdown"}, true},
                                           RestartCase{I, 1, 1, {"reboot", "shutdown"}, true},
                                           RestartCase{S, 1, 0, {"reboot"}, false},
                                           RestartCase{S, 1, 1, {"reboot", "shutdown"}, false},
                                           RestartCase{R, 1, 1, {}, true},
                                           RestartCase{R, 0, 0, {}, true}));

TEST_F(FlashSequenceTest, RomDescribedBySettingsSkipsTheSupportCheck) {
  RunStatus |= status::kRomInfoFromSettings;
  firmware.script.zsbiSucceeds = false;  // would refuse if it were asked
  FlashBios(page);
  EXPECT_EQ(firmware.Calls(), (Calls{"open", "program", "read", "close"}));
  EXPECT_EQ(ExitCode, 0);
}

// The scripted Cancel is what gives this test its force: had the update question appeared, it
// would have taken that answer and nothing would have been programmed. Here the answer goes to the
// success prompt.
TEST_F(FlashSequenceTest, FileNameGivenAsksNoUpdateQuestion) {
  RunOptions.fileNameGiven = 1;
  boxes.answers = {IDCANCEL};
  FlashBios(page);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kSuccessPrompt});
  EXPECT_EQ(firmware.Count("program"), 1);
}

// Covers two ways out on one page: a successful flash, then a refusal at the DMI question. The
// final code 14 confirms that the second run really got as far as the refusal.
TEST_F(FlashSequenceTest, WithoutAutoFlashNothingIsPosted) {
  RunOptions.autoFlash = 0;
  FlashBios(page);
  RunOptions.clearDmiData = 1;
  boxes.answers = {IDNO};
  FlashBios(page);
  EXPECT_TRUE(page.posted.empty());
  EXPECT_EQ(ExitCode, 14);
}

TEST_F(FlashSequenceTest, ProgressDialogShownBeforeTheRequestAndHiddenAfterSuccess) {
  FlashBios(page);
  const auto& calls = page.recordingProgress.calls;
  // Three opening calls and the closing one are the least that the checks below can index.
  // Comparing a ProgressCall looks at its kind and value only, so the clock and pump counts do not
  // matter here.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], (ProgressCall{"show", 1}));
  EXPECT_EQ(calls[1], (ProgressCall{"repaint", 0}));
  EXPECT_EQ(calls[2], (ProgressCall{"pos", 0}));
  EXPECT_EQ(calls.back(), (ProgressCall{"show", 0}));
  EXPECT_GE(page.pageRepaints, 1);
}

TEST_F(FlashSequenceTest, MergeRunsBeforeTheDeviceOpens) {
  // A kept DMI area of the ROM reaches the image that is programmed.
  RomInfo.flags = 0;
  // The area is carried over only when asked for and found, so the test sets both the keep flag
  // and the found status.
  ProgramFlags |= flags::kKeepDmi;
  RunStatus |= status::kFoundDmi;
  const std::string tag = "T!DM";
  std::copy(tag.begin(), tag.end(), rom.begin() + 0x1000);
  std::copy(tag.begin(), tag.end(), buffer.begin() + 0x1000);
  // Fills the ROM's area after its four-byte tag. The image's area is zero at the same places, so
  // any 0xAB seen later came from the ROM.
  std::fill(rom.begin() + 0x1004, rom.begin() + 0x1040, 0xAB);
  RomInfo.dmiArea = rom.data() + 0x1000;
  RomInfo.dmiLength = 0x40;
  ImageRecord.dmiArea = buffer.data() + 0x1000;
  ImageRecord.dmiLength = 0x40;
  std::vector<uint8_t> programmed;
  // Copies the image while the request is running, which shows the bytes that would be programmed
  // and not merely what the buffer holds afterwards.
  firmware.script.duringProgramming = [&] { programmed.assign(buffer.begin(), buffer.begin() + kRomSize); };

  FlashBios(page);

  // Also proves that the request ran, since the copy would otherwise be empty.
  ASSERT_EQ(programmed.size(), kRomSize);
  // The first byte after the tag and, below, the last of the area, 0x1000 + 0x40 - 1 = 0x103F, so
  // a merge that stops short is noticed.
  EXPECT_EQ(programmed[0x1004], 0xAB);
  EXPECT_EQ(programmed[0x103F], 0xAB);
}

}  // namespace
}  // namespace zentrel::flashtest
