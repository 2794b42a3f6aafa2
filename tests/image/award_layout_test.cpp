// The Award layout: the "T!ID" identification texts, the "Z!DA" table with addresses
// turned into offsets by RomInfo.physicalAddress, and the 16-byte scan.
#include <gtest/gtest.h>

#include <optional>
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

// Parses hand-built Award images through ParseAs and checks what ends up in the shared ImageRecord
// and RomInfo. A test writes tags, texts or a table at known positions, parses, and then compares
// the record's pointers as offsets into the image. The fixture resets the shared state before each
// test and then sets RomInfo.physicalAddress, which must be in place before a parse that meets a
// table. RunStatus gathers the found bits of the areas, so the table tests check it together with
// the pointers.
constexpr uint32_t kBase = 0xFFFE0000;  // a two-block ROM at the top of the address space
constexpr size_t kSize = 0x20000;

// "T!ID" at p and its consecutive texts from p + 16.
void PutIdent(ImageBytes& image, size_t p, std::initializer_list<std::string_view> texts) {
  image.Put(p, "T!ID");
  // With p = 0x200 and the texts "ABCXY1234", "BIOS", "V1.0", "A", the texts start at 0x210,
  // 0x21A, 0x21F and 0x224, and a fifth one at 0x226.
  size_t at = p + 16;
  for (std::string_view text : texts) {
    image.Text(at, text);
    // One byte is left between texts for the terminator. An empty text therefore still takes one
    // byte and keeps its place in the count.
    at += text.size() + 1;
  }
}

class AwardLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    // Set after the reset so that the reset cannot undo it. An entry address of kBase + 0xC000
    // then becomes offset 0xC000.
    RomInfo.physicalAddress = kBase;
  }
};

// The number is not the text read as digits: the two year digits are put in front of all six.
// "031609" gives 09 and 031609, read as 9031609 because leading zeros vanish.
struct DateCase {
  const char* name;
  std::string_view fifthText;
  const char* dateText;
  uint32_t releaseDate;
};

class AwardDateTest : public AwardLayoutTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(AwardDateTest, ReadsMonthDayYear) {
  ImageBytes image(kSize);
  // The date is found by its place as the fifth text, so the four texts before it have to be
  // present even though this test does not check them.
  PutIdent(image, 0x200, {"ABCXY1234", "BIOS", "V1.0", "A", GetParam().fifthText});
  ParseAs(ImageRecord, image.bytes(), layout::kAward);
  EXPECT_STREQ(ImageRecord.releaseDateText, GetParam().dateText);
  EXPECT_EQ(ImageRecord.releaseDate, GetParam().releaseDate);
}

// Characters after the sixth are ignored in both results. For "03A609" the digits are 0903A609,
// and reading stops at the A, which leaves 903, while the text form still takes all six characters
// as they are.
INSTANTIATE_TEST_SUITE_P(
    Dates, AwardDateTest,
    ::testing::Values(DateCase{"March2009", "031609", "03/16/09", 9031609},  // digits 09031609
                      DateCase{"December1999", "123199", "12/31/99", 99123199},
                      DateCase{"Year2000", "010100", "01/01/00", 10100},  // digits 00010100
                      DateCase{"OnlySixCharactersCount", "03160999", "03/16/09", 9031609},
                      DateCase{"LeadingDigitsOnly", "03A609", "03/A6/09", 903}),
    [](const auto& info) { return std::string(info.param.name); });

// The version is the third text, a space and the fourth text, held to 31 characters.
struct VersionCase {
  const char* name;
  std::string_view third;
  std::string_view fourth;
  const char* expected;
};

class AwardVersionTest : public AwardLayoutTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(AwardVersionTest, JoinsTheThirdAndFourthText) {
  ImageBytes image(kSize);
  PutIdent(image, 0x200, {"ABCXY1234", "BIOS", GetParam().third, GetParam().fourth, "031609"});
  ParseAs(ImageRecord, image.bytes(), layout::kAward);
  EXPECT_STREQ(ImageRecord.version, GetParam().expected);
}

// An empty fourth text still leaves the joining space. In the cut case the third text has 26
// characters and the space makes 27, so four characters of the fourth text fit: 26 + 1 + 4 = 31.
INSTANTIATE_TEST_SUITE_P(
    Versions, AwardVersionTest,
    ::testing::Values(VersionCase{"TwoParts", "V1.20", "ZT", "V1.20 ZT"},
                      VersionCase{"EmptyFourth", "V1.20", "", "V1.20 "},
                      VersionCase{"CutTo31", "V1.20-ABCDEFGHIJKLMNOPQRST", "UVWXYZ0123456789",
                                  "V1.20-ABCDEFGHIJKLMNOPQRST UVWX"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AwardLayoutTest, ReadsSerialNumberAndModelId) {
  ImageBytes image(kSize);
  PutIdent(image, 0x200, {"ABCXY1234", "BIOS", "V1.0", "A", "031609"});
  ParseAs(ImageRecord, image.bytes(), layout::kAward);
  // The serial number is a pointer into the image at the first text, 0x200 + 16, not a copy.
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.serialNumber), 0x210u);
  EXPECT_STREQ(reinterpret_cast<const char*>(ImageRecord.serialNumber), "ABCXY1234");
  // The model ID is the two characters at index 3 of the serial number: "ABC" is passed over and
  // "XY" taken.
  EXPECT_STREQ(ImageRecord.modelId, "XY");
}

// The 16 bytes after the identification tag are skipped by the scan.
TEST_F(AwardLayoutTest, ScanSkipsTheIdentificationBlock) {
  ImageBytes skipped(kSize);
  PutIdent(skipped, 0x200, {});
  // This position is on the 16-byte grid, so the tag would be found if the identification tag were
  // not in front of it.
  skipped.Put(0x210, "T!FR");
  ParseAs(ImageRecord, skipped.bytes(), layout::kAward);
  EXPECT_EQ(ImageRecord.flashModule, nullptr);

  ImageBytes after(kSize);
  PutIdent(after, 0x200, {});
  // The scan goes on at 0x200 + 32 = 0x220, the first position after the skipped bytes.
  after.Put(0x220, "T!FR");
  ParseAs(ImageRecord, after.bytes(), layout::kAward);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.flashModule), 0x220u);
}

// The table's entry count follows from its length: (L - 8 + 11) / 12, none up to 8.
struct TableLengthCase {
  uint16_t length;
  bool dmiFound;
  bool escdFound;
};

class AwardTableLengthTest : public AwardLayoutTest, public ::testing::WithParamInterface<TableLengthCase> {};

TEST_P(AwardTableLengthTest, ReadsTheEntriesItsLengthCovers) {
  ImageBytes image(kSize);
  // Both entries are written whatever the length says, so the length field alone decides how many
  // are read.
  image.Table(0x600, {{"T!DM", kBase + 0xC000, 0x1000}, {"T!NV", kBase + 0xD000, 0x2000}}, GetParam().length);
  ParseAs(ImageRecord, image.bytes(), layout::kAward);
  EXPECT_EQ(ImageRecord.dmiArea != nullptr, GetParam().dmiFound);
  EXPECT_EQ(ImageRecord.escdArea != nullptr, GetParam().escdFound);
  // Compared whole, so an entry that is not covered must leave no found bit behind either.
  EXPECT_EQ(RunStatus, (GetParam().dmiFound ? status::kFoundDmi : 0) | (GetParam().escdFound ? status::kFoundEscd : 0));
}

// The values sit on both sides of each step: 8 gives 11 / 12 = 0 entries, 9 gives 12 / 12 = 1, 20
// gives 23 / 12 = 1 and 21 gives 24 / 12 = 2. An entry counts as soon as one byte of it is
// covered.
INSTANTIATE_TEST_SUITE_P(Lengths, AwardTableLengthTest,
                         ::testing::Values(TableLengthCase{0, false, false}, TableLengthCase{8, false, false},
                                           TableLengthCase{9, true, false}, TableLengthCase{20, true, false},
                                           TableLengthCase{21, true, true}, TableLengthCase{32, true, true}),
                         [](const auto& info) { return "L" + std::to_string(info.param.length); });

TEST_F(AwardLayoutTest, TableEntriesByTag) {
  ImageBytes image(kSize);
  // The unknown "T!XX" comes first to show that such an entry is passed over and does not end the
  // reading.
  image.Table(0x600, {{"T!XX", kBase + 0x100, 0x10},
                      {"T!DM", kBase + 0xC000, 0x1000},
                      {"T!B0", kBase + 0x10000, 0x10000},
                      {"T!NV", kBase + 0xD000, 0x2000},
                      {"T!PS", kBase + 0xE000, 0x40}});
  ParseAs(ImageRecord, image.bytes(), layout::kAward);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.dmiArea), 0xC000u);
  EXPECT_EQ(ImageRecord.dmiLength, 0x1000u);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.escdArea), 0xD000u);
  EXPECT_EQ(ImageRecord.escdLength, 0x2000u);
  // For "T!B0" the entry's presence is recorded as a flag. It adds no found bit, as the last check
  // shows.
  EXPECT_EQ(ImageRecord.bootBlockPresent, 1);
  EXPECT_EQ(ImageRecord.passwordArea, nullptr);  // not an Award table area
  EXPECT_EQ(RunStatus, status::kFoundDmi | status::kFoundEscd);
}

// An entry outside the bytes gives the DMI length the merge compares, but never to an
// area an earlier entry placed inside: that area's length is what bounds it (a fuzzer's
// finding: the length of the second entry with the pointer of the first).
TEST_F(AwardLayoutTest, ADmiEntryOutsideNeverStretchesAnAreaInside) {
  ImageBytes image(kSize);
  image.Table(0x600, {{"T!DM", kBase + 0xC000, 0x1000}, {"T!DM", kBase + 0x30000, 0x80000}});
  ParseAs(ImageRecord, image.bytes(), layout::kAward);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.dmiArea), 0xC000u);
  EXPECT_EQ(ImageRecord.dmiLength, 0x1000u);

  ImageBytes outside(kSize);
  outside.Table(0x600, {{"T!DM", kBase + 0x30000, 0x1000}});
  ParseAs(ImageRecord, outside.bytes(), layout::kAward);
  EXPECT_EQ(ImageRecord.dmiArea, nullptr);
  EXPECT_EQ(ImageRecord.dmiLength, 0x1000u);
  EXPECT_NE(ImageRecord.areasOutside, 0u);
}

// The same table gives the same offsets in the ROM copy: both subtract the ROM's address.
TEST_F(AwardLayoutTest, AddressesUseTheRomAddressForEitherRecord) {
  // Replaces the fixture's address: 0xFFF0C000 - 0xFFF00000 = 0xC000. With kBase the same entry
  // would not give this offset.
  RomInfo.physicalAddress = 0xFFF00000;
  ImageBytes image(kSize);
  image.Table(0x600, {{"T!DM", 0xFFF0C000, 0x1000}});
  ParseAs(ImageRecord, image.bytes(), layout::kAward);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.dmiArea), 0xC000u);
  ImageBytes rom(kSize);
  rom.Table(0x600, {{"T!DM", 0xFFF0C000, 0x1000}});
  ParseAs(RomInfo, rom.bytes(), layout::kAward);
  EXPECT_EQ(OffsetIn(RomInfo, RomInfo.dmiArea), 0xC000u);
}

TEST_F(AwardLayoutTest, TableAndTagsOffTheGridAreNotSeen) {
  ImageBytes image(kSize);
  // The three positions are multiples of 8 or 4 but not of 16, so the scan steps over all of them.
  image.Table(0x608, {{"T!DM", kBase + 0xC000, 0x1000}});
  image.Put(0x404, "T!FR");
  PutIdent(image, 0x208, {"ABCXY1234", "BIOS", "V1.0", "A", "031609"});
  ParseAs(ImageRecord, image.bytes(), layout::kAward);
  EXPECT_EQ(ImageRecord.dmiArea, nullptr);
  EXPECT_EQ(ImageRecord.flashModule, nullptr);
  EXPECT_EQ(ImageRecord.serialNumber, nullptr);
  // Without an identification tag the version is left as an empty text, not as a null pointer.
  EXPECT_STREQ(ImageRecord.version, "");
}

}  // namespace
}  // namespace zentrel
