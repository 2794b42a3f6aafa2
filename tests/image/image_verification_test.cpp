#include "image/image_verification.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "records/bios_image.h"
#include "support/fake_page_context.h"

namespace zentrel {
namespace {

using platform::IDCANCEL;
using platform::IDOK;

// Compared character for character, line breaks included. The tests also use this text to
// recognise the one box that offers a choice.
const std::string kQuestion =
    "The current BIOS is newer than your binary file\nAre you sure to update BIOS with the older one?\n";
const std::string kForbidden =
    "The current BIOS is newer than your binary file.\n System does NOT permit to flash old BIOS.\n";

// The layout is read from the record flags: neither bit set means this one. These values are
// separate from the verify bits, which live in ProgramFlags, although 0x08 occurs in both.
constexpr uint32_t kCorvane = 0x00;
constexpr uint32_t kAward = 0x08;
constexpr uint32_t kPhoenix = 0x10;
// Among these bits 0x1 turns on the size comparison and 0x2 the model ID comparison. Zero size is
// refused even when all of them are off.
constexpr uint32_t kAllVerifyBits = 0x0F;
// Goes into ProgramFlags with the verify bits; it turns a confirmed downgrade into a refusal.
constexpr uint32_t kNoOldBios = 0x10000000;
constexpr uint32_t kImageSize = 0x20000;  // two 64 KiB blocks
// Holds the 8-bit sum of all the bytes before it, 0 to 0x1FFD.
constexpr size_t kAwardChecksumByte = 0x1FFE;

// Where the status line lands: nowhere, at the first visible line, or at the end of the list.
enum class Placement { kNone, kTop, kAppended };

// An image that passes every check of every layout against the ROM record: the same
// size and model ID, a later date, a checksum field with a zero low byte, "T!F0" in
// the second block and a correct Award checksum.
struct Scene {
  std::vector<uint8_t> image;

  void Build() {
    image.assign(kImageSize, 0x90);
    // Offset 8 of the second block. It lies beyond the Award checksum byte, so spoiling the
    // signature leaves that checksum correct.
    std::memcpy(image.data() + 0x10008, "T!F0", 4);
    // This and the other markers below 0x1FFE count in the sum, so they have to be written before
    // it is taken.
    std::memcpy(image.data() + 0x20, "-lh5-", 5);
    std::memcpy(image.data() + 0x40, "*BS1", 4);
    image[0x45] = 6;
    image[0x46] = 0;
    std::memcpy(image.data() + 0x1100, "*BBSS*", 6);
    uint8_t sum = 0;
    // The cast keeps the sum modulo 256 at each step.
    for (size_t i = 0; i < kAwardChecksumByte; ++i) sum = static_cast<uint8_t>(sum + image[i]);
    image[kAwardChecksumByte] = sum;

    // The record borrows the vector's memory, so the Scene must outlive the check and later edits
    // must not resize the vector. Bytes changed through image are seen by VerifyImage directly.
    ImageRecord.data = image.data();
    ImageRecord.size = kImageSize;
    std::strcpy(ImageRecord.modelId, "AB");
    // Only the low byte is checked, so 0x1200 passes and 0x1201 does not.
    ImageRecord.checksum = 0x1200;
    ImageRecord.releaseDate = 210301;
    ImageRecord.buildTime = 120000;
    RomInfo.size = kImageSize;
    std::strcpy(RomInfo.modelId, "AB");
    RomInfo.releaseDate = 200101;
    // Equal to the image's build time, so a case that makes the dates equal gets a complete tie
    // unless it changes the time too.
    RomInfo.buildTime = 120000;
  }
  // 190101 is below the ROM's 200101; dates compare as plain numbers.
  void Older() { ImageRecord.releaseDate = 190101; }
  void SameDate() { ImageRecord.releaseDate = RomInfo.releaseDate; }
  void OtherModel() { std::strcpy(ImageRecord.modelId, "CD"); }
  void BadChecksum() { ImageRecord.checksum = 0x1201; }
  // Flipping all bits always gives a different value, whatever the sum was.
  void BadAwardChecksum() { image[kAwardChecksumByte] ^= 0xFF; }
  void NoSignature() { image[0x10008] = 'X'; }
  // 0x1FF00 still reaches past the signature at 0x10008, so only the size comparison can object.
  void OtherSize() { ImageRecord.size = kImageSize - 0x100; }
  // The bytes stay in place; only the recorded size says that the image is empty.
  void NoSize() { ImageRecord.size = 0; }
  // The settings name the image's model ID: the ROM's is what the image is held against.
  void IniNamesTheImageModel() {
    // The image becomes "CD" while the ROM keeps "AB", so a check that used the setting would pass
    // and one that uses the ROM fails.
    OtherModel();
    RunOptions.enableIniModelId = 1;
    std::strcpy(RunOptions.iniModelId, "CD");
  }
  // Leaves the size alone; cases that need a size fault add OtherSize or NoSize.
  void Everything() {
    Older();
    OtherModel();
    BadChecksum();
    BadAwardChecksum();
    NoSignature();
  }
};

// One arrangement of flags and faults with everything that an interactive run must return and
// show.
struct VerifyCase {
  const char* name;
  uint32_t romFlags;
  uint32_t programFlags;
  // Runs after the flags are set and may change any of the global records or options as well as
  // the scene.
  std::function<void(Scene&)> arrange;
  // Replies for the question only; the error boxes that may follow have no entry here.
  std::vector<int> answers;
  // The result and ExitCode number the same failures differently: size 1 and 2, date 2 and 4,
  // model ID 3 and 3, checksum 4 and 1, signature 5 and 11.
  int result;
  int32_t exitCode;
  std::vector<std::string> boxes;
  std::string line;
  Placement placement;
  // An extra look at the state after the run; by default there is nothing to look at.
  std::function<void()> check = [] {};
};

// The question, when asked, is the first box of a case, so looking at that one is enough.
bool AsksTheQuestion(const VerifyCase& c) { return !c.boxes.empty() && c.boxes[0] == kQuestion; }

class VerifyTest : public ::testing::TestWithParam<VerifyCase> {
 protected:
  void SetUp() override {
    ResetRunState();
    // Comes after the reset, because it fills the records that the reset clears.
    scene_.Build();
    page_.statusList.lines = {"first", "second", "third"};
    // Neither 0 nor the end of the list, so a line put at the first visible position can be told
    // from one at the very top or bottom.
    page_.statusList.topIndex = 1;
    page_.statusList.selection = 2;
  }

  int Run(const VerifyCase& c) {
    RomInfo.flags = c.romFlags;
    ImageRecord.flags = c.romFlags;
    ProgramFlags = c.programFlags;
    // After the flags and before the call, so that a case has the last word on the state that is
    // verified.
    c.arrange(scene_);
    boxes_.answers.assign(c.answers.begin(), c.answers.end());
    return VerifyImage(page_);
  }

  // Owns the bytes ImageRecord.data points to for as long as the test runs.
  Scene scene_;
  fakes::FakePageContext page_;
  fakes::RecordingMessageBoxes boxes_;
};

TEST_P(VerifyTest, ChecksInOrderAndReports) {
  const VerifyCase& c = GetParam();
  EXPECT_EQ(Run(c), c.result);
  EXPECT_EQ(ExitCode, c.exitCode);

  // Stops here on a wrong count, since the loop below would otherwise index boxes that don't
  // exist.
  ASSERT_EQ(boxes_.boxes.size(), c.boxes.size());
  for (size_t k = 0; k < c.boxes.size(); ++k) {
    const fakes::RecordedBox& box = boxes_.boxes[k];
    EXPECT_EQ(box.text, c.boxes[k]);
    EXPECT_EQ(box.owner, page_.owner);
    const bool question = box.text == kQuestion;
    // The question and the refusal are warnings; any other box is an error. Of them all, only the
    // question has a Cancel button.
    const bool warning = question || box.text == kForbidden;
    EXPECT_EQ(box.caption, warning ? "Zentrel Warning" : "Zentrel Error");
    EXPECT_EQ(box.style, (question ? platform::MB_OKCANCEL : platform::MB_OK) | platform::MB_ICONWARNING |
                             platform::MB_TOPMOST);
  }

  const fakes::FakeLineList& status = page_.statusList;
  switch (c.placement) {
    case Placement::kNone:
      EXPECT_EQ(status.lines, (std::vector<std::string>{"first", "second", "third"}));
      EXPECT_EQ(status.selection, 2);
      break;
    case Placement::kTop:  // at the first visible line, the selection left alone
      EXPECT_EQ(status.lines, (std::vector<std::string>{"first", c.line, "second", "third"}));
      EXPECT_EQ(status.selection, 2);
      break;
    case Placement::kAppended:
      EXPECT_EQ(status.lines, (std::vector<std::string>{"first", "second", "third", c.line}));
      // An appended line also becomes the selected one, unlike a line put at the top.
      EXPECT_EQ(status.selection, 3);
      break;
  }
  c.check();
}

// Silent and remote runs: no box, no line, no question (an image that is not newer is
// refused), and the same ExitCode and result otherwise.
TEST_P(VerifyTest, QuietRunsShowNothing) {
  const VerifyCase& c = GetParam();
  // Where an interactive run would ask, a quiet run refuses whatever answer the case lists:
  // OlderAcceptedStillChecksTheModelId gives 3 and 3 with a user but 2 and 4 here.
  const int expectedResult = AsksTheQuestion(c) ? 2 : c.result;
  const int32_t expectedExit = AsksTheQuestion(c) ? 4 : c.exitCode;
  for (int mode = 0; mode < 2; ++mode) {
    // The previous run, and any change the case made to the records, must not reach the next mode.
    SetUp();
    // SetUp doesn't clear the recorded boxes, so it is done here.
    boxes_.boxes.clear();
    (mode == 0 ? RunOptions.silent : RunOptions.remote) = 1;
    EXPECT_EQ(Run(c), expectedResult) << mode;
    EXPECT_EQ(ExitCode, expectedExit) << mode;
    EXPECT_TRUE(boxes_.boxes.empty()) << mode;
    EXPECT_EQ(page_.statusList.lines.size(), 3u) << mode;
  }
}

// Shared by the three suites; their prefixes keep equal names such as Accepted apart.
std::string CaseName(const ::testing::TestParamInfo<VerifyCase>& info) { return info.param.name; }

auto Nothing = [](Scene&) {};
// Confirms that the model ID from the settings was not copied over the ROM's.
auto RomModelKept = [] { EXPECT_STREQ(RomInfo.modelId, "AB"); };

// Order for this layout: zero size, size, date, model ID, low byte of the checksum, signature.
// Zero size and the signature are checked even with no verify bit set. OK to the question lets
// only the date pass, so later faults are still reported; with kNoOldBios a second box refuses
// after all. The force option changes nothing here, and the model ID from the settings is ignored.
INSTANTIATE_TEST_SUITE_P(
    Corvane, VerifyTest,
    ::testing::Values(
        VerifyCase{"Accepted", kCorvane, kAllVerifyBits, Nothing, {}, 0, 0, {}, "", Placement::kNone},
        VerifyCase{"ZeroSizeBeforeAll", kCorvane, kAllVerifyBits,
                   [](Scene& s) { s.Everything(); s.NoSize(); }, {}, 1, 2, {"File size error !"},
                   "File size is zero !!", Placement::kTop},
        VerifyCase{"SizeMismatchBeforeDate", kCorvane, kAllVerifyBits,
                   [](Scene& s) { s.Everything(); s.OtherSize(); }, {}, 1, 2, {"File size compare error !"},
                   "File size is mismatch !!", Placement::kTop},
        VerifyCase{"SizeNotComparedWithoutItsBit", kCorvane, kAllVerifyBits & ~0x1u,
                   [](Scene& s) { s.OtherSize(); }, {}, 0, 0, {}, "", Placement::kNone},
        VerifyCase{"OlderRefusedBeforeModelId", kCorvane, kAllVerifyBits, [](Scene& s) { s.Everything(); },
                   {IDCANCEL}, 2, 4, {kQuestion}, "", Placement::kNone},
        VerifyCase{"EqualDatesAsk", kCorvane, kAllVerifyBits, [](Scene& s) { s.SameDate(); }, {IDCANCEL}, 2, 4,
                   {kQuestion}, "", Placement::kNone},
        // The answer lets the older date through and nothing else.
        VerifyCase{"OlderAcceptedStillChecksTheModelId", kCorvane, kAllVerifyBits,
                   [](Scene& s) { s.Everything(); }, {IDOK}, 3, 3, {kQuestion, "Model ID check error !"},
                   "Model ID Mismatch !!", Placement::kAppended},
        VerifyCase{"OlderAcceptedStillChecksTheChecksum", kCorvane, kAllVerifyBits,
                   [](Scene& s) { s.Older(); s.BadChecksum(); }, {IDOK}, 4, 1, {kQuestion, "CheckSum check error !"},
                   "CheckSum check error !!", Placement::kAppended},
        VerifyCase{"OlderAcceptedStillChecksTheSignature", kCorvane, kAllVerifyBits,
                   [](Scene& s) { s.Older(); s.NoSignature(); }, {IDOK}, 5, 11,
                   {kQuestion, "BIOS F-segment check error !"}, "Can't find BIOS Signature !!", Placement::kAppended},
        VerifyCase{"OlderAcceptedOtherwiseSound", kCorvane, kAllVerifyBits, [](Scene& s) { s.Older(); }, {IDOK}, 0,
                   0, {kQuestion}, "", Placement::kNone},
        VerifyCase{"OlderAcceptedButNotPermitted", kCorvane, kAllVerifyBits | kNoOldBios,
                   [](Scene& s) { s.Older(); }, {IDOK}, 2, 4, {kQuestion, kForbidden}, "", Placement::kNone},
        VerifyCase{"ModelIdMismatch", kCorvane, kAllVerifyBits, [](Scene& s) { s.OtherModel(); s.BadChecksum(); },
                   {}, 3, 3, {"Model ID check error !"}, "Model ID Mismatch !!", Placement::kAppended},
        VerifyCase{"ModelIdIsCaseSensitive", kCorvane, 0x2,
                   [](Scene&) { std::strcpy(ImageRecord.modelId, "ab"); }, {}, 3, 3, {"Model ID check error !"},
                   "Model ID Mismatch !!", Placement::kAppended},
        VerifyCase{"EmptyModelIdsAgree", kCorvane, 0x2,
                   [](Scene&) { ImageRecord.modelId[0] = RomInfo.modelId[0] = '\0'; }, {}, 0, 0, {}, "",
                   Placement::kNone},
        VerifyCase{"ChecksumLowByte", kCorvane, kAllVerifyBits, [](Scene& s) { s.BadChecksum(); s.NoSignature(); },
                   {}, 4, 1, {"CheckSum check error !"}, "CheckSum check error !!", Placement::kAppended},
        VerifyCase{"ChecksumHighByteDoesNotCount", kCorvane, kAllVerifyBits,
                   [](Scene&) { ImageRecord.checksum = 0xFF00; }, {}, 0, 0, {}, "", Placement::kNone},
        VerifyCase{"SignatureMissing", kCorvane, kAllVerifyBits, [](Scene& s) { s.NoSignature(); }, {}, 5, 11,
                   {"BIOS F-segment check error !"}, "Can't find BIOS Signature !!", Placement::kAppended},
        VerifyCase{"NoBitsStillNeedTheSignature", kCorvane, 0, [](Scene& s) { s.Everything(); }, {}, 5, 11,
                   {"BIOS F-segment check error !"}, "Can't find BIOS Signature !!", Placement::kAppended},
        VerifyCase{"NoBitsStillRefuseZeroSize", kCorvane, 0, [](Scene& s) { s.NoSize(); }, {}, 1, 2,
                   {"File size error !"}, "File size is zero !!", Placement::kTop},
        VerifyCase{"NoBitsPassTheRest", kCorvane, 0,
                   [](Scene& s) { s.Older(); s.OtherModel(); s.BadChecksum(); s.OtherSize(); }, {}, 0, 0, {}, "",
                   Placement::kNone},
        VerifyCase{"ForceStillAsks", kCorvane, kAllVerifyBits, [](Scene& s) { RunOptions.force = 1; s.Older(); },
                   {IDCANCEL}, 2, 4, {kQuestion}, "", Placement::kNone},
        VerifyCase{"IniModelIdNotUsed", kCorvane, 0x2,
                   [](Scene& s) { s.IniNamesTheImageModel(); }, {}, 3, 3, {"Model ID check error !"},
                   "Model ID Mismatch !!", Placement::kAppended, RomModelKept}),
    CaseName);

// This layout looks at the model ID first, then zero size, size, the checksum byte inside the
// image, and the date last. So a wrong model ID hides an empty image, and a bad checksum is
// reported before an older date. The checksum field of the record and the signature play no part.
// Force skips the date check completely, even with kNoOldBios set, so no question appears.
INSTANTIATE_TEST_SUITE_P(
    Award, VerifyTest,
    ::testing::Values(
        VerifyCase{"Accepted", kAward, kAllVerifyBits, Nothing, {}, 0, 0, {}, "", Placement::kNone},
        VerifyCase{"ModelIdBeforeZeroSize", kAward, kAllVerifyBits,
                   [](Scene& s) { s.Everything(); s.NoSize(); }, {}, 3, 3, {"Model ID check error !"},
                   "Model ID Mismatch !!", Placement::kAppended},
        VerifyCase{"ZeroSize", kAward, kAllVerifyBits, [](Scene& s) { s.NoSize(); s.Older(); }, {}, 1, 2,
                   {"File size error !"}, "File size is zero !!", Placement::kTop},
        VerifyCase{"SizeMismatchBeforeChecksum", kAward, kAllVerifyBits,
                   [](Scene& s) { s.OtherSize(); s.BadAwardChecksum(); }, {}, 1, 2, {"File size compare error !"},
                   "File size is mismatch !!", Placement::kTop},
        VerifyCase{"BothLayoutBitsVerifyAsAward", kAward | kPhoenix, 0x1, [](Scene& s) { s.OtherSize(); }, {}, 1,
                   2, {"File size compare error !"}, "File size is mismatch !!", Placement::kTop},
        VerifyCase{"ChecksumBeforeDate", kAward, kAllVerifyBits, [](Scene& s) { s.BadAwardChecksum(); s.Older(); },
                   {}, 4, 1, {"CheckSum check error !"}, "CheckSum check error !!", Placement::kAppended},
        VerifyCase{"ChecksumFieldNotUsed", kAward, kAllVerifyBits, [](Scene& s) { s.BadChecksum(); }, {}, 0, 0,
                   {}, "", Placement::kNone},
        VerifyCase{"OlderRefused", kAward, kAllVerifyBits, [](Scene& s) { s.Older(); }, {IDCANCEL}, 2, 4,
                   {kQuestion}, "", Placement::kNone},
        VerifyCase{"EqualDatesAsk", kAward, kAllVerifyBits, [](Scene& s) { s.SameDate(); }, {IDOK}, 0, 0,
                   {kQuestion}, "", Placement::kNone},
        VerifyCase{"OlderAcceptedButNotPermitted", kAward, kAllVerifyBits | kNoOldBios,
                   [](Scene& s) { s.Older(); }, {IDOK}, 2, 4, {kQuestion, kForbidden}, "", Placement::kNone},
        VerifyCase{"ForceNeverAsks", kAward, kAllVerifyBits | kNoOldBios,
                   [](Scene& s) { RunOptions.force = 1; s.Older(); }, {}, 0, 0, {}, "", Placement::kNone},
        VerifyCase{"NoBitsPassAllButZeroSize", kAward, 0,
                   [](Scene& s) { s.Everything(); s.OtherSize(); }, {}, 0, 0, {}, "", Placement::kNone},
        VerifyCase{"NoBitsRefuseZeroSize", kAward, 0, [](Scene& s) { s.NoSize(); }, {}, 1, 2,
                   {"File size error !"}, "File size is zero !!", Placement::kTop},
        VerifyCase{"NoSignatureNeeded", kAward, kAllVerifyBits, [](Scene& s) { s.NoSignature(); }, {}, 0, 0, {},
                   "", Placement::kNone},
        VerifyCase{"IniModelIdNotUsed", kAward, 0x2,
                   [](Scene& s) { s.IniNamesTheImageModel(); }, {}, 3, 3, {"Model ID check error !"},
                   "Model ID Mismatch !!", Placement::kAppended, RomModelKept}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Phoenix, VerifyTest,
    ::testing::Values(
        VerifyCase{"Accepted", kPhoenix, kAllVerifyBits, Nothing, {}, 0, 0, {}, "", Placement::kNone},
        VerifyCase{"ZeroSizeFirst", kPhoenix, kAllVerifyBits, [](Scene& s) { s.Everything(); s.NoSize(); }, {}, 1,
                   2, {"File size error !"}, "File size is zero !!", Placement::kTop},
        VerifyCase{"ModelIdBeforeDate", kPhoenix, kAllVerifyBits, [](Scene& s) { s.OtherModel(); s.Older(); }, {},
                   3, 3, {"Model ID check error !"}, "Model ID Mismatch !!", Placement::kAppended},
        VerifyCase{"NoChecksumOrSignature", kPhoenix, kAllVerifyBits,
                   [](Scene& s) { s.BadChecksum(); s.BadAwardChecksum(); s.NoSignature(); }, {}, 0, 0, {}, "",
                   Placement::kNone},
        // The driver writes the ROM's size from the image's start: another size is refused,
        // but only after the model and date checks, which keep their own results.
        VerifyCase{"SizeMismatch", kPhoenix, kAllVerifyBits, [](Scene& s) { s.OtherSize(); }, {}, 1, 2,
                   {"File size compare error !"}, "File size is mismatch !!", Placement::kTop},
        VerifyCase{"ModelIdBeforeSize", kPhoenix, kAllVerifyBits, [](Scene& s) { s.OtherSize(); s.OtherModel(); },
                   {}, 3, 3, {"Model ID check error !"}, "Model ID Mismatch !!", Placement::kAppended},
        VerifyCase{"DateBeforeSize", kPhoenix, kAllVerifyBits, [](Scene& s) { s.OtherSize(); s.Older(); },
                   {IDCANCEL}, 2, 4, {kQuestion}, "", Placement::kNone},
        VerifyCase{"OlderAcceptedThenSizeRefused", kPhoenix, kAllVerifyBits,
                   [](Scene& s) { s.OtherSize(); s.Older(); }, {IDOK}, 1, 2,
                   {kQuestion, "File size compare error !"}, "File size is mismatch !!", Placement::kTop},
        VerifyCase{"SizeNotComparedWithoutItsBit", kPhoenix, kAllVerifyBits & ~0x1u,
                   [](Scene& s) { s.OtherSize(); }, {}, 0, 0, {}, "", Placement::kNone},
        VerifyCase{"EqualDatesLaterBuildTimePass", kPhoenix, kAllVerifyBits,
                   [](Scene& s) { s.SameDate(); ImageRecord.buildTime = 120001; }, {}, 0, 0, {}, "",
                   Placement::kNone},
        VerifyCase{"EqualDatesEqualTimesAsk", kPhoenix, kAllVerifyBits, [](Scene& s) { s.SameDate(); },
                   {IDCANCEL}, 2, 4, {kQuestion}, "", Placement::kNone},
        VerifyCase{"EqualDatesEarlierTimeAsk", kPhoenix, kAllVerifyBits,
                   [](Scene& s) { s.SameDate(); ImageRecord.buildTime = 115959; }, {IDOK}, 0, 0, {kQuestion}, "",
                   Placement::kNone},
        VerifyCase{"LaterDateEarlierTimePass", kPhoenix, kAllVerifyBits,
                   [](Scene&) { ImageRecord.buildTime = 1; }, {}, 0, 0, {}, "", Placement::kNone},
        VerifyCase{"EarlierDateLaterTimeAsk", kPhoenix, kAllVerifyBits,
                   [](Scene& s) { s.Older(); ImageRecord.buildTime = 235959; }, {IDCANCEL}, 2, 4, {kQuestion}, "",
                   Placement::kNone},
        VerifyCase{"OlderAcceptedButNotPermitted", kPhoenix, kAllVerifyBits | kNoOldBios,
                   [](Scene& s) { s.Older(); }, {IDOK}, 2, 4, {kQuestion, kForbidden}, "", Placement::kNone},
        VerifyCase{"ForceStillAsks", kPhoenix, kAllVerifyBits, [](Scene& s) { RunOptions.force = 1; s.Older(); },
                   {IDCANCEL}, 2, 4, {kQuestion}, "", Placement::kNone},
        VerifyCase{"NoBitsPassAllButZeroSize", kPhoenix, 0, [](Scene& s) { s.Everything(); s.OtherSize(); }, {},
                   0, 0, {}, "", Placement::kNone},
        VerifyCase{"IniModelIdReplacesTheRoms", kPhoenix, 0x2,
                   [](Scene&) {
                     RunOptions.enableIniModelId = 1;
                     std::strcpy(RunOptions.iniModelId, "XYZ");
                     std::strcpy(ImageRecord.modelId, "XYZ");
                   },
                   {}, 0, 0, {}, "", Placement::kNone, [] { EXPECT_STREQ(RomInfo.modelId, "XYZ"); }},
        VerifyCase{"IniModelIdThenCompared", kPhoenix, 0x2,
                   [](Scene&) {
                     RunOptions.enableIniModelId = 1;
                     std::strcpy(RunOptions.iniModelId, "XYZ");
                   },
                   {}, 3, 3, {"Model ID check error !"}, "Model ID Mismatch !!", Placement::kAppended,
                   [] { EXPECT_STREQ(RomInfo.modelId, "XYZ"); }},
        VerifyCase{"IniModelIdNeedsExactlyOne", kPhoenix, 0x2,
                   [](Scene&) {
                     RunOptions.enableIniModelId = 2;
                     std::strcpy(RunOptions.iniModelId, "XYZ");
                   },
                   {}, 0, 0, {}, "", Placement::kNone, [] { EXPECT_STREQ(RomInfo.modelId, "AB"); }},
        VerifyCase{"IniModelIdOnlyWithTheModelBit", kPhoenix, 0x8,
                   [](Scene&) {
                     RunOptions.enableIniModelId = 1;
                     std::strcpy(RunOptions.iniModelId, "XYZ");
                   },
                   {}, 0, 0, {}, "", Placement::kNone, [] { EXPECT_STREQ(RomInfo.modelId, "AB"); }}),
    CaseName);

// The signature "T!F0" counts only at offset 8 of a 64 KiB block, whole inside the image.
struct SignatureCase {
  // An image of zeros with a single tag in it, and whether that tag is accepted as the signature.
  const char* name;
  size_t imageSize;
  size_t at;
  bool found;
};

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, OnlyAtOffsetEightOfABlock) {
  ResetRunState();
  const SignatureCase& c = GetParam();
  // The spare bytes keep the copy below inside the vector when the recorded size ends in the
  // middle of the tag.
  std::vector<uint8_t> image(c.imageSize + 8, 0);  // room for a tag cut off by the size
  std::memcpy(image.data() + c.at, "T!F0", 4);
  ImageRecord.data = image.data();
  ImageRecord.size = static_cast<uint32_t>(c.imageSize);
  // Equal sizes, so a size comparison can't be what refuses the image.
  RomInfo.size = ImageRecord.size;
  fakes::FakePageContext page;
  fakes::RecordingMessageBoxes boxes;
  EXPECT_EQ(VerifyImage(page), c.found ? 0 : 5);
  EXPECT_EQ(ExitCode, c.found ? 0 : 11);
}

// In the part block the tag covers 0x20008 to 0x2000B. A size of 0x2000C just holds it, while
// 0x2000B loses its last byte and the tag doesn't count. OffBlockStart puts it at 0xFFF8, eight
// bytes before a block instead of eight bytes into one.
INSTANTIATE_TEST_SUITE_P(
    Corvane, SignatureTest,
    ::testing::Values(SignatureCase{"LastBlockOffset8", 3 * 0x10000, 2 * 0x10000 + 8, true},
                      SignatureCase{"LastBlockOffset9", 3 * 0x10000, 2 * 0x10000 + 9, false},
                      SignatureCase{"FirstBlock", 3 * 0x10000, 8, true},
                      SignatureCase{"PartBlockWholeTag", 2 * 0x10000 + 12, 2 * 0x10000 + 8, true},
                      SignatureCase{"PartBlockTagCutOff", 2 * 0x10000 + 11, 2 * 0x10000 + 8, false},
                      SignatureCase{"OffBlockStart", 3 * 0x10000, 0x10000 - 8, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel
