// The refusal of an image that does not cover the ROM, at its boundaries.
#include "flash/image_coverage.h"

#include <gtest/gtest.h>

#include <ostream>

#include "records/run_state.h"
#include "flash/flash_sequence.h"
#include "flash_fixture.h"
#include "records/bios_image.h"

namespace zentrel::flashtest {
namespace {

// Puts images of different sizes and positions before ImageCoversRom and checks its answer along
// with the exit code, the message box and the status line. Cases differ by single bytes around the
// ROM size and the buffer end, and further tests take away the buffer or the image, switch to
// quiet modes or fill the status list first. The last suite runs FlashBios to show that a short
// image stops before the device is opened. Input and result pass through shared state such as
// RomInfo, ImageRecord and ExitCode, set before the call.
struct CoverageCase {
  const char* name;
  int64_t imageSizeDelta;  // image size relative to the ROM size
  int64_t dataOffset;      // image start inside the buffer
  uint32_t romSize;        // 0: the fixture's
  bool covered;
};

void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

class ImageCoverageTest : public FlashFixture, public ::testing::WithParamInterface<CoverageCase> {};

TEST_P(ImageCoverageTest, PassesExactlyWhenEveryProgrammedByteIsImage) {
  const CoverageCase& c = GetParam();
  if (c.romSize != 0) RomInfo.size = c.romSize;
  // The delta is 64 bits wide, so the sum is too: -1 takes one byte off, and 0xFFFFFFFF plus 0
  // still fits the 32-bit size.
  ImageRecord.size = static_cast<uint32_t>(RomInfo.size + c.imageSizeDelta);
  // Only the start moves while the size stays, so an offset of kBufferSlack ends the image at the
  // buffer's last byte and kBufferSlack + 1 ends it one byte outside.
  ImageRecord.data = buffer.data() + c.dataOffset;

  EXPECT_EQ(ImageCoversRom(page), c.covered);
  if (c.covered) {
    EXPECT_EQ(ExitCode, 0);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(page.statusList.lines.empty());
  } else {
    EXPECT_EQ(ExitCode, 2);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"File size compare error !"});
    EXPECT_EQ(page.statusList.lines, std::vector<std::string>{"File size is mismatch !!"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, ImageCoverageTest,
    ::testing::Values(CoverageCase{"ExactlyRomSize", 0, 0, 0, true},
                      CoverageCase{"OneByteShort", -1, 0, 0, false},
                      CoverageCase{"LargerThanRom", 100, 0, 0, true},
                      CoverageCase{"EndsAtBufferEnd", 0, kBufferSlack, 0, true},
                      CoverageCase{"OneBytePastBuffer", 0, kBufferSlack + 1, 0, false},
                      CoverageCase{"RomLargerThanBuffer", 0, 0, 0xFFFFFFFFu, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlashFixture, CoverageRefusesImagesOutsideTheBufferOrWithoutOne) {
  RomInfo.size = 0;
  // 0x10 bytes are more than a ROM of 0 needs, so a size comparison alone would let this pass.
  ImageRecord.size = 0x10;
  EXPECT_FALSE(ImageCoversRom(page)) << "a ROM size of 0";

  RomInfo.size = kRomSize;
  ImageRecord.size = kRomSize;
  ImageRecord.data = rom.data();  // not the page's image buffer
  EXPECT_FALSE(ImageCoversRom(page)) << "an image outside the buffer";

  ImageRecord.data = buffer.data();
  page.imageBuffer = {};
  EXPECT_FALSE(ImageCoversRom(page)) << "no image buffer";

  // The buffer is put back so that the null image pointer is the only reason left to refuse.
  page.imageBuffer = {buffer.data(), static_cast<uint32_t>(buffer.size())};
  ImageRecord.data = nullptr;
  EXPECT_FALSE(ImageCoversRom(page)) << "no image";
}

TEST_F(FlashFixture, CoverageReportsQuietlyInQuietRuns) {
  for (const Mode mode : {Mode::Silent, Mode::Remote}) {
    ApplyMode(mode);
    // Cleared in each round, or the 2 from the silent run would satisfy the remote one.
    ExitCode = 0;
    ImageRecord.size = kRomSize - 1;
    EXPECT_FALSE(ImageCoversRom(page));
    EXPECT_EQ(ExitCode, 2) << ModeName(mode);
  }
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(page.statusList.lines.empty());
}

TEST_F(FlashFixture, ShortImageLineGoesToTheTopOfTheStatusList) {
  page.statusList.lines = {"Loading BIOS binary file OK !!!", "other"};
  // With the top index at 1 the new line goes in at index 1, "other" moves to 2, and the selection
  // of 1 then rests on the new line.
  page.statusList.topIndex = 1;
  page.statusList.selection = 1;
  ImageRecord.size = kRomSize - 1;
  EXPECT_FALSE(ImageCoversRom(page));
  EXPECT_EQ(page.statusList.lines,
            (std::vector<std::string>{"Loading BIOS binary file OK !!!", "File size is mismatch !!", "other"}));
  EXPECT_EQ(page.statusList.selection, 1);
}

struct LayoutCase {
  const char* name;
  uint32_t romFlags;
};

class ShortImageEveryLayoutTest : public FlashFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ShortImageEveryLayoutTest, NeverReachesTheDeviceWhateverTheVerifyBits) {
  RomInfo.flags = GetParam().romFlags;
  ImageRecord.flags = RomInfo.flags;
  // No verify bit is set and the image flags equal the ROM's, which leaves the missing byte as the
  // reason for exit code 2.
  ProgramFlags = 0;
  ImageRecord.size = kRomSize - 1;
  RunOptions.silent = 1;

  FlashBios(page);

  EXPECT_EQ(ExitCode, 2);
  EXPECT_EQ(firmware.Count("open"), 0);
  EXPECT_EQ(firmware.Count("program"), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShortImageEveryLayoutTest,
                         ::testing::Values(LayoutCase{"Corvane", 0}, LayoutCase{"Award", layout::kAward},
                                           LayoutCase{"Phoenix", layout::kPhoenix}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel::flashtest
