// The Phoenix layout: "DEVEL" and "BCPSYS" anywhere, and, once an image is loaded, the
// 16-byte tags whose table also sets RomInfo's areas at the same addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/run_state.h"
#include "image/bios_image_parser.h"
#include "support/rom_fixtures.h"

namespace zentrel {
namespace {

using testing::ImageBytes;
using testing::OffsetIn;
using testing::ParseAs;

// With kSize this ROM ends exactly at 4 GiB: 0xFFFE0000 + 0x20000 = 2^32. Table entries are
// written as kBase plus the offset wanted.
constexpr uint32_t kBase = 0xFFFE0000;
constexpr size_t kSize = 0x20000;

// The date has eight characters and a terminator, 9 bytes, which is why the time sits at 24 = 15 +
// 9. A longer date runs into the time's place, so the time must be written second.
void PutDates(ImageBytes& image, size_t marker, std::string_view date, std::string_view time) {
  image.Put(marker, "BCPSYS").Text(marker + 15, date).Text(marker + 24, time);
}

// "T!ID" at p with its boot block flag, the block at p + 16 and the version at p + 32.
void PutIdent(ImageBytes& image, size_t p, uint8_t bootFlag, std::string_view block, std::string_view version) {
  // The fill comes first because it clears the bytes from p + 4 to p + 31, where the flag and the
  // block are then written. The zeros left after a short block also end its text.
  image.Put(p, "T!ID").Fill(p + 4, 28, 0).Fill(p + 8, 1, bootFlag).Put(p + 16, block).Text(p + 32, version);
}

// A complete image: markers, identification, flash module and a table with two areas.
ImageBytes FullImage() {
  ImageBytes image(kSize);
  // The model ID follows the five letters of "DEVEL" directly: 0x105 + 5 = 0x10A. The odd
  // positions of both markers show that they need no 16-byte alignment, unlike the tags below.
  image.Put(0x105, "DEVEL").Put(0x10A, "PHX");
  PutDates(image, 0x203, "03/16/09", "10:20:30");
  PutIdent(image, 0x1000, 1, "PSN01QRS", "V1.30");
  image.Put(0x2000, "T!FR");
  // The two areas touch: 0x4000 + 0x2000 = 0x6000. The tests below expect these offsets and
  // lengths.
  image.Table(0x3000, {{"T!42", kBase + 0x4000, 0x2000}, {"T!43", kBase + 0x6000, 0x1000}});
  return image;
}

class PhoenixLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    // Set after the reset, which would otherwise undo it. Whether an image counts as loaded is
    // left to each test.
    RomInfo.physicalAddress = kBase;
  }
};

// The numbers are the digits read as yymmdd and hhmmss. "03/16/09" becomes 090316, which is 90316
// as a number, and "01/01/00" becomes 101, as leading zeros vanish.
struct DateCase {
  const char* name;
  std::string_view date;
  std::string_view time;
  uint32_t releaseDate;
  uint32_t buildTime;
};

// Adds parameters to the existing fixture, so its SetUp also runs before each parameterized case.
// The other parameterized classes below are built the same way.
class PhoenixDateTest : public PhoenixLayoutTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(PhoenixDateTest, ReadsDateAndTime) {
  ImageBytes image(kSize);
  PutDates(image, 0x777, GetParam().date, GetParam().time);  // any position will do
  ParseAs(ImageRecord, image.bytes(), layout::kPhoenix);
  // The record keeps eight characters. "03/16/2009" is therefore read as "03/16/20", and its
  // number is 200316: the year is taken from the two digits after the second slash.
  EXPECT_EQ(std::string(ImageRecord.releaseDateText), std::string(GetParam().date).substr(0, 8));
  EXPECT_EQ(std::string(ImageRecord.buildTimeText), std::string(GetParam().time).substr(0, 8));
  EXPECT_EQ(ImageRecord.releaseDate, GetParam().releaseDate);
  EXPECT_EQ(ImageRecord.buildTime, GetParam().buildTime);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, PhoenixDateTest,
    ::testing::Values(DateCase{"March2009", "03/16/09", "10:20:30", 90316, 102030},
                      DateCase{"EndOf1999", "12/31/99", "23:59:59", 991231, 235959},
                      DateCase{"Midnight", "01/01/00", "00:00:00", 101, 0},
                      DateCase{"LongTextsAreCut", "03/16/2009", "10:20:30.5", 200316, 102030}),
    [](const auto& info) { return std::string(info.param.name); });

// Both sets of markers are complete, so the result depends on position alone: the later ones at
// 0x533 and 0x901 must not overwrite the first.
TEST_F(PhoenixLayoutTest, FirstMarkersWin) {
  ImageBytes image(kSize);
  image.Put(0x33, "DEVEL").Put(0x38, "ABC").Put(0x533, "DEVEL").Put(0x538, "XYZ");
  PutDates(image, 0x601, "03/16/09", "10:20:30");
  PutDates(image, 0x901, "04/17/10", "11:21:31");
  ParseAs(ImageRecord, image.bytes(), layout::kPhoenix);
  EXPECT_STREQ(ImageRecord.modelId, "ABC");
  EXPECT_STREQ(ImageRecord.releaseDateText, "03/16/09");
}

TEST_F(PhoenixLayoutTest, WithoutMarkersDatesStayCleared) {
  ImageBytes first(kSize);
  PutDates(first, 0x601, "03/16/09", "10:20:30");
  // Fills the same record first, so that the empty results below prove the second parse clears the
  // old values.
  ParseAs(ImageRecord, first.bytes(), layout::kPhoenix);
  ImageBytes second(kSize);
  ParseAs(ImageRecord, second.bytes(), layout::kPhoenix);
  EXPECT_STREQ(ImageRecord.releaseDateText, "");
  EXPECT_STREQ(ImageRecord.buildTimeText, "");
  EXPECT_EQ(ImageRecord.releaseDate, 0u);
  EXPECT_EQ(ImageRecord.buildTime, 0u);
}

// Before a load only the markers count: model ID and dates.
TEST_F(PhoenixLayoutTest, BeforeALoadOnlyModelAndDates) {
  RunOptions.imageLoaded = 0;
  // A value the parser would not write, so any assignment to the field would show.
  RomInfo.bootBlockPresent = 7;
  ImageBytes rom = FullImage();
  // The image holds every tag, so the null fields below come from the load state and not from
  // absent data.
  ParseAs(RomInfo, rom.bytes(), layout::kPhoenix);
  EXPECT_STREQ(RomInfo.modelId, "PHX");
  EXPECT_STREQ(RomInfo.releaseDateText, "03/16/09");
  EXPECT_EQ(RomInfo.buildTime, 102030u);
  EXPECT_EQ(RomInfo.flashModule, nullptr);
  EXPECT_EQ(RomInfo.serialNumber, nullptr);
  EXPECT_STREQ(RomInfo.version, "");
  EXPECT_EQ(RomInfo.masterLogoArea, nullptr);
  EXPECT_EQ(RomInfo.slaveLogoArea, nullptr);
  EXPECT_EQ(RomInfo.bootBlockPresent, 7);  // left as it was
  EXPECT_EQ(RunStatus, 0u);
}

TEST_F(PhoenixLayoutTest, AfterALoadEveryTag) {
  RunOptions.imageLoaded = 1;
  ImageBytes image = FullImage();
  ParseAs(ImageRecord, image.bytes(), layout::kPhoenix);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.flashModule), 0x2000u);
  // The block starts 16 bytes after the tag at 0x1000.
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.serialNumber), 0x1010u);
  EXPECT_STREQ(ImageRecord.modelId, "QRS");  // the identification block comes after "DEVEL"
  EXPECT_STREQ(ImageRecord.version, "V1.30");
  EXPECT_EQ(ImageRecord.bootBlockPresent, 1);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.masterLogoArea), 0x4000u);
  EXPECT_EQ(ImageRecord.masterLogoLength, 0x2000u);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.slaveLogoArea), 0x6000u);
  EXPECT_EQ(ImageRecord.slaveLogoLength, 0x1000u);
  // Compared as a whole, so a further status bit set by mistake fails the test too.
  EXPECT_EQ(RunStatus, status::kFoundMasterLogo | status::kFoundSlaveLogo);
}

TEST_F(PhoenixLayoutTest, BootBlockPresentOnceLoaded) {
  RunOptions.imageLoaded = 1;
  ImageBytes image(kSize);
  // The flag in the image is 0, yet the field is expected to be 1: after a load the flag does not
  // decide it.
  PutIdent(image, 0x1000, 0, "PSN01QRS", "V1.30");
  ParseAs(ImageRecord, image.bytes(), layout::kPhoenix);
  EXPECT_EQ(ImageRecord.bootBlockPresent, 1);
}

// The table sets RomInfo's area at the same offset, in the ROM copy's own bytes,
// whatever those bytes hold.
TEST_F(PhoenixLayoutTest, TableSetsRomInfoAreasAtTheSameOffsets) {
  std::vector<uint8_t> romCopy(kSize, 0x00);
  // The copy and its size must be in place before the parse, because the parser checks each table
  // area against them before it sets RomInfo's pointer.
  RomInfo.data = romCopy.data();
  RomInfo.size = kSize;
  RunOptions.imageLoaded = 1;
  ImageBytes image = FullImage();
  ParseAs(ImageRecord, image.bytes(), layout::kPhoenix);
  // OffsetIn measures from RomInfo's own data, so a pointer into the image's buffer would not pass
  // here.
  EXPECT_EQ(OffsetIn(RomInfo, RomInfo.masterLogoArea), 0x4000u);
  EXPECT_EQ(OffsetIn(RomInfo, RomInfo.slaveLogoArea), 0x6000u);
  EXPECT_EQ(RomInfo.masterLogoLength, 0u);  // only the pointers come from the image's table
}

TEST_F(PhoenixLayoutTest, RomInfoAreaBeyondTheRomCopyIsNotSet) {
  // The master logo covers 0x4000 to 0x6000 and the copy ends at 0x5000; the slave logo starts at
  // 0x6000, wholly outside. An area must fit entirely to be set.
  std::vector<uint8_t> romCopy(0x5000, 0x00);  // holds the master logo's start, not its end
  RomInfo.data = romCopy.data();
  RomInfo.size = static_cast<uint32_t>(romCopy.size());
  RunOptions.imageLoaded = 1;
  ImageBytes image = FullImage();
  ParseAs(ImageRecord, image.bytes(), layout::kPhoenix);
  // The image itself is large enough, so each record is checked against its own size and one can
  // have the area without the other.
  EXPECT_NE(ImageRecord.masterLogoArea, nullptr);
  EXPECT_EQ(RomInfo.masterLogoArea, nullptr);
  EXPECT_EQ(RomInfo.slaveLogoArea, nullptr);
}

TEST_F(PhoenixLayoutTest, NextParseClearsRomInfoTableAreas) {
  std::vector<uint8_t> romCopy(kSize, 0x00);
  RomInfo.data = romCopy.data();
  RomInfo.size = kSize;
  RunOptions.imageLoaded = 1;
  ImageBytes first = FullImage();
  ParseAs(ImageRecord, first.bytes(), layout::kPhoenix);
  // Without this the null check after the second parse could pass even if the pointer had never
  // been set.
  ASSERT_NE(RomInfo.masterLogoArea, nullptr);
  ImageBytes second(kSize);
  // Only the slave logo is listed, at a new offset. The master logo must vanish from both records,
  // and the slave logo must move in both.
  second.Table(0x3000, {{"T!43", kBase + 0x7000, 0x800}});
  ParseAs(ImageRecord, second.bytes(), layout::kPhoenix);
  EXPECT_EQ(ImageRecord.masterLogoArea, nullptr);
  EXPECT_EQ(RomInfo.masterLogoArea, nullptr);
  EXPECT_EQ(OffsetIn(RomInfo, RomInfo.slaveLogoArea), 0x7000u);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.slaveLogoArea), 0x7000u);
}

// Each table tag and the area it sets.
struct TableTagCase {
  const char* tag;
  uint8_t* BiosImage::*area;
  uint32_t BiosImage::*length;
  uint32_t foundBit;
};

class PhoenixTableTagTest : public PhoenixLayoutTest, public ::testing::WithParamInterface<TableTagCase> {};

TEST_P(PhoenixTableTagTest, SetsItsArea) {
  const TableTagCase& c = GetParam();
  std::vector<uint8_t> romCopy(kSize, 0x00);
  RomInfo.data = romCopy.data();
  RomInfo.size = kSize;
  RunOptions.imageLoaded = 1;
  ImageBytes image(kSize);
  // The unused "T!DM" entry comes first to show that a tag this layout does not take is passed
  // over and does not end the walk through the table.
  image.Table(0x3000, {{"T!DM", kBase + 0x5000, 0x100}, {c.tag, kBase + 0x4000, 0x300}});
  ParseAs(ImageRecord, image.bytes(), layout::kPhoenix);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.*c.area), 0x4000u);
  EXPECT_EQ(ImageRecord.*c.length, 0x300u);
  EXPECT_EQ(OffsetIn(RomInfo, RomInfo.*c.area), 0x4000u);
  EXPECT_EQ(ImageRecord.dmiArea, nullptr);  // DMI data has no place in this layout
  // Exactly one bit: the "T!DM" entry must not report anything as found.
  EXPECT_EQ(RunStatus, c.foundBit);
}

// Each row ties a tag to its pointer, length and status bit. Test names drop the "T!", as '!' is
// not allowed in them, so the last two letters have to stay unique.
INSTANTIATE_TEST_SUITE_P(
    Tags, PhoenixTableTagTest,
    ::testing::Values(
        TableTagCase{"T!KA", &BiosImage::invertEepromArea, &BiosImage::invertEepromLength, status::kFoundInvertEeprom},
        TableTagCase{"T!PS", &BiosImage::passwordArea, &BiosImage::passwordLength, status::kFoundPassword},
        TableTagCase{"T!SC", &BiosImage::scPasswordArea, &BiosImage::scPasswordLength, status::kFoundScPassword},
        TableTagCase{"T!ES", &BiosImage::escdArea, &BiosImage::escdLength, status::kFoundEscd},
        TableTagCase{"T!KB", &BiosImage::kbcArea, &BiosImage::kbcLength, status::kFoundKbc},
        TableTagCase{"T!MP", &BiosImage::bbvlArea, &BiosImage::bbvlLength, status::kFoundBbvl},
        TableTagCase{"T!PF", &BiosImage::fingerprintArea, &BiosImage::fingerprintLength, status::kFoundFingerprint},
        TableTagCase{"T!42", &BiosImage::masterLogoArea, &BiosImage::masterLogoLength, status::kFoundMasterLogo},
        TableTagCase{"T!43", &BiosImage::slaveLogoArea, &BiosImage::slaveLogoLength, status::kFoundSlaveLogo},
        TableTagCase{"T!HK", &BiosImage::hdcpKeyArea, &BiosImage::hdcpKeyLength, status::kFoundHdcpKey},
        TableTagCase{"T!EL", &BiosImage::eventLogArea, &BiosImage::eventLogLength, status::kFoundEventLog},
        TableTagCase{"T!SL", &BiosImage::slpDataArea, &BiosImage::slpDataLength, status::kFoundSlpData}),
    [](const auto& info) { return std::string(info.param.tag).substr(2); });

// What the scan skips: 32 bytes after the identification tag, nothing after a table.
struct SkipCase {
  const char* name;
  size_t flashModuleAt;
  bool seen;
};

class PhoenixScanSkipTest : public PhoenixLayoutTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(PhoenixScanSkipTest, AfterTheIdentificationTag) {
  RunOptions.imageLoaded = 1;
  ImageBytes image(kSize);
  // Tags are tried every 16 bytes. After "T!ID" at 0x1000 the scan passes over 0x1010 and 0x1020,
  // where the block and the version lie, and looks again at 0x1030; hence 16 and 32 are not seen
  // and 48 is.
  image.Put(0x1000, "T!ID").Put(0x1000 + GetParam().flashModuleAt, "T!FR");
  ParseAs(ImageRecord, image.bytes(), layout::kPhoenix);
  EXPECT_EQ(ImageRecord.flashModule != nullptr, GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(Offsets, PhoenixScanSkipTest,
                         ::testing::Values(SkipCase{"Plus16", 16, false}, SkipCase{"Plus32", 32, false},
                                           SkipCase{"Plus48", 48, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhoenixLayoutTest, ScanGoesOnRightAfterTheTableTag) {
  RunOptions.imageLoaded = 1;
  ImageBytes image(kSize);
  // The table claims 200 bytes, up to 0x30C8, and the flash module tag stands inside them at the
  // very next 16-byte position. If the scan jumped by the table's length, the tag would be lost.
  image.Table(0x3000, {}, 200).Put(0x3010, "T!FR");
  ParseAs(ImageRecord, image.bytes(), layout::kPhoenix);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.flashModule), 0x3010u);
}

TEST_F(PhoenixLayoutTest, TableLengthEightHasNoEntries) {
  RunOptions.imageLoaded = 1;
  ImageBytes image(kSize);
  // The length counts the table's 8-byte head, so 8 leaves no entry even though one is written
  // behind it.
  image.Table(0x3000, {{"T!42", kBase + 0x4000, 0x2000}}, 8);
  ParseAs(ImageRecord, image.bytes(), layout::kPhoenix);
  EXPECT_EQ(ImageRecord.masterLogoArea, nullptr);
  // One entry adds 12 bytes: 8 + 12 = 20. The entry is the same as before, so only the length
  // makes the difference.
  image.Table(0x3000, {{"T!42", kBase + 0x4000, 0x2000}}, 20);
  ParseAs(ImageRecord, image.bytes(), layout::kPhoenix);
  EXPECT_NE(ImageRecord.masterLogoArea, nullptr);
}

}  // namespace
}  // namespace zentrel
