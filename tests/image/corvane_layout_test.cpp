// The Corvane layout: the signature block, the module index or the "_SM_" anchor, the
// tags at 16-byte positions and the identification data of the signature block.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "records/run_state.h"
#include "image/bios_image_parser.h"
#include "support/rom_fixtures.h"

namespace zentrel {
namespace {

using testing::ImageBytes;
using testing::OffsetIn;
using testing::ParseAs;

// Parses synthetic Corvane images built from 64 KiB blocks and checks the areas, identification
// fields and found bits left in the shared ImageRecord and RunStatus. CorvaneImage writes the
// identification data of one block, PutIndex adds a module index, and the tests place further tags
// before ParseAs runs. The area tags may lie in a different block from the signature, whereas the
// index counts only inside the signature block. The signature block number and the found bits
// outlive a parse, so the fixture resets the state before each test.
constexpr size_t kBlock = 0x10000;
constexpr char kIdentText[] = "SNXZT12345678090316";  // model ID at +3, date digits at +13

// A Corvane image of `blocks` blocks with the identification data in block `dataBlock`,
// and the "T!F0" signature there when signed.
ImageBytes CorvaneImage(size_t blocks, size_t dataBlock, bool signed_ = true, std::string_view version = "V1.20") {
  // The positions below are counted from the start of the data block, and so are the 0x40 and
  // 0x100 stored there.
  ImageBytes image(blocks * kBlock);
  const size_t b = dataBlock * kBlock;
  if (signed_) image.Put(b + 8, "T!F0");
  // The word at 0x34 holds 0x40, the word one byte after that position holds 0x100, and the
  // identification text lies at 0x100. In block 1 this puts the serial number at 0x10100.
  image.U16(b + 0x34, 0x40).U16(b + 0x41, 0x100).Text(b + 0x100, kIdentText);
  // The version and the readable date have fixed places of their own near the end of the block,
  // apart from the identification text.
  image.Text(b + 0xE005, version).Put(b + 0xFFF5, "03/16/09");
  return image;
}

struct IndexEntry {
  std::string_view tag;
  uint32_t offset;
  uint32_t length;
};
void PutIndex(ImageBytes& image, size_t at, std::initializer_list<IndexEntry> entries) {
  // The length counts the entries alone, 12 bytes each, without the 9 bytes in front of them: two
  // entries give 24.
  image.Put(at, "T!MI").U16(at + 7, static_cast<uint16_t>(12 * entries.size()));
  size_t entry = at + 9;
  for (const IndexEntry& e : entries) {
    // An entry is a four-character tag, a 32-bit offset and a 32-bit length. With the index at
    // 0x200, entries start at 0x209 and 0x215, so they need no alignment.
    image.Put(entry, e.tag).U32(entry + 4, e.offset).U32(entry + 8, e.length);
    entry += 12;
  }
}

class CorvaneLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

// Where the DMI data comes from: the module index wins over the "_SM_" anchor whenever
// an index exists in the signature block, even one without a "DMT!" entry.
struct DmiCase {
  const char* name;
  std::function<void(ImageBytes&)> build;  // on a two-block image signed in block 1
  // No value means that no DMI data may be found; the length is then expected to be 0.
  std::optional<size_t> dmiOffset;
  uint32_t dmiLength;
};

class CorvaneDmiTest : public CorvaneLayoutTest, public ::testing::WithParamInterface<DmiCase> {};

TEST_P(CorvaneDmiTest, FindsDmiDataWhereTheLayoutSays) {
  // The signature is in block 1 while the anchors are put in block 0, so the anchor search has to
  // reach beyond the signature block.
  ImageBytes image = CorvaneImage(2, 1);
  GetParam().build(image);
  ParseAs(ImageRecord, image.bytes(), 0);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.dmiArea), GetParam().dmiOffset);
  EXPECT_EQ(ImageRecord.dmiLength, GetParam().dmiLength);
  // Just the DMI bit is tested, because cases with a "BUT!" entry set another found bit as well.
  EXPECT_EQ((RunStatus & status::kFoundDmi) != 0, GetParam().dmiOffset.has_value());
}

// The anchor carries no length of its own here: DMI data found through it gets a fixed 2048 bytes,
// while an index entry supplies its length. Entry offsets count from the start of the image, so
// 0x5000 in an index of block 1 still means 0x5000.
INSTANTIATE_TEST_SUITE_P(
    Sources, CorvaneDmiTest,
    ::testing::Values(
        DmiCase{"SmAnchorWithoutIndex", [](ImageBytes& i) { i.Put(0x3000, "_SM_"); }, 0x3000, 2048},
        DmiCase{"SmAnchorOffTheGrid", [](ImageBytes& i) { i.Put(0x3004, "_SM_"); }, std::nullopt, 0},
        DmiCase{"IndexWithDmtWinsOverAnchor",
                [](ImageBytes& i) {
                  i.Put(0x3000, "_SM_");
                  // "DMT!" stands second, so the reading has to go on past the first entry.
                  PutIndex(i, kBlock + 0x200, {{"BUT!", 0x6000, 0x100}, {"DMT!", 0x5000, 0x400}});
                },
                0x5000, 0x400},
        DmiCase{"IndexWithoutDmtHidesAnchor",
                [](ImageBytes& i) {
                  i.Put(0x3000, "_SM_");
                  // An index that can be read but names no DMI data still switches the anchor
                  // search off.
                  PutIndex(i, kBlock + 0x200, {{"BUT!", 0x6000, 0x100}});
                },
                std::nullopt, 0},
        // Only the signature block holds the index.
        DmiCase{"IndexInAnotherBlockIsNoIndex",
                [](ImageBytes& i) {
                  i.Put(0x3000, "_SM_");
                  // This index lies in block 0, but the signature is in block 1, so the anchor is
                  // used.
                  PutIndex(i, 0x200, {{"DMT!", 0x5000, 0x400}});
                },
                0x3000, 2048},
        DmiCase{"IndexOffTheGridIsNoIndex",
                [](ImageBytes& i) {
                  i.Put(0x3000, "_SM_");
                  // 0x208 is not a multiple of 16, so the index goes unseen and does not hide the
                  // anchor.
                  PutIndex(i, kBlock + 0x208, {{"DMT!", 0x5000, 0x400}});
                },
                0x3000, 2048},
        // Only the first index is read.
        DmiCase{"SecondIndexIgnored",
                [](ImageBytes& i) {
                  PutIndex(i, kBlock + 0x200, {{"BUT!", 0x6000, 0x100}});
                  // Valid in itself and on the grid, but the index at 0x200 has already been
                  // taken.
                  PutIndex(i, kBlock + 0x300, {{"DMT!", 0x5000, 0x400}});
                },
                std::nullopt, 0},
        // Entries are read while their distance from tag + 9 is below the length.
        DmiCase{"EntryBeyondIndexLengthIgnored",
                [](ImageBytes& i) {
                  PutIndex(i, kBlock + 0x200, {{"BUT!", 0x6000, 0x100}, {"DMT!", 0x5000, 0x400}});
                  // Overwrites the 24 from PutIndex. The second entry is at distance 12, and 12 <
                  // 12 is false, so "DMT!" is not read.
                  i.U16(kBlock + 0x200 + 7, 12);
                },
                std::nullopt, 0},
        DmiCase{"IndexLengthCoversAPartialEntry",
                [](ImageBytes& i) {
                  PutIndex(i, kBlock + 0x200, {{"BUT!", 0x6000, 0x100}, {"DMT!", 0x5000, 0x400}});
                  // One more byte is enough: 12 < 13 holds, and the entry is then read whole
                  // although the length covers just its first byte.
                  i.U16(kBlock + 0x200 + 7, 13);
                },
                0x5000, 0x400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorvaneLayoutTest, IndexSetsBuCode) {
  ImageBytes image = CorvaneImage(2, 1);
  // The unknown "XYZ!" comes first and is passed over without setting a bit, as the comparison of
  // the whole RunStatus shows.
  PutIndex(image, kBlock + 0x200, {{"XYZ!", 0x7000, 0x10}, {"BUT!", 0x6000, 0x100}});
  ParseAs(ImageRecord, image.bytes(), 0);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.buCodeArea), 0x6000u);
  EXPECT_EQ(ImageRecord.buCodeLength, 0x100u);
  EXPECT_EQ(RunStatus, status::kFoundBuCode);
}

// The areas marked by tags at 16-byte positions, with their lengths after the tag.
struct TaggedCase {
  const char* tag;
  // Distance of the 16-bit length from the start of the tag: 4 puts it right behind the tag, 9
  // leaves five bytes between.
  size_t lengthAt;
  // Pointers to members let one test body check a different pair of record fields for each tag.
  uint8_t* BiosImage::*area;
  uint32_t BiosImage::*length;
  uint32_t foundBit;
};

class CorvaneTaggedAreaTest : public CorvaneLayoutTest, public ::testing::WithParamInterface<TaggedCase> {};

TEST_P(CorvaneTaggedAreaTest, FoundOnTheGridWithItsLength) {
  const TaggedCase& c = GetParam();
  ImageBytes image = CorvaneImage(2, 1);
  // For "T!PS" the length goes to 0x4004, for "T!42" to 0x4009.
  image.Put(0x4000, c.tag).U16(0x4000 + c.lengthAt, 0x120);
  ParseAs(ImageRecord, image.bytes(), 0);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.*c.area), 0x4000u);
  EXPECT_EQ(ImageRecord.*c.length, 0x120u);
  // Equality shows that the tag sets its own bit and no other.
  EXPECT_EQ(RunStatus, c.foundBit);
}

TEST_P(CorvaneTaggedAreaTest, NotFoundOffTheGrid) {
  const TaggedCase& c = GetParam();
  ImageBytes image = CorvaneImage(2, 1);
  // The tag and its length are complete, so the position eight bytes off the grid is the sole
  // reason for not finding it.
  image.Put(0x4008, c.tag).U16(0x4008 + c.lengthAt, 0x120);
  ParseAs(ImageRecord, image.bytes(), 0);
  EXPECT_EQ(ImageRecord.*c.area, nullptr);
  EXPECT_EQ(RunStatus, 0u);
}

TEST_P(CorvaneTaggedAreaTest, LaterTagWins) {
  const TaggedCase& c = GetParam();
  ImageBytes image = CorvaneImage(2, 1);
  image.Put(0x4000, c.tag).U16(0x4000 + c.lengthAt, 0x120);
  // The second tag has a smaller length, so the check also shows that pointer and length are
  // replaced together. This is the reverse of the module index, where the first one counts.
  image.Put(0x5000, c.tag).U16(0x5000 + c.lengthAt, 0x40);
  ParseAs(ImageRecord, image.bytes(), 0);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.*c.area), 0x5000u);
  EXPECT_EQ(ImageRecord.*c.length, 0x40u);
}

// The test name drops the first two characters of the tag, because GoogleTest does not accept "!"
// in a parameter name.
INSTANTIATE_TEST_SUITE_P(
    Tags, CorvaneTaggedAreaTest,
    ::testing::Values(
        TaggedCase{"T!PS", 4, &BiosImage::passwordArea, &BiosImage::passwordLength, status::kFoundPassword},
        TaggedCase{"T!SC", 4, &BiosImage::scPasswordArea, &BiosImage::scPasswordLength, status::kFoundScPassword},
        TaggedCase{"T!KA", 4, &BiosImage::invertEepromArea, &BiosImage::invertEepromLength,
                   status::kFoundInvertEeprom},
        TaggedCase{"T!42", 9, &BiosImage::masterLogoArea, &BiosImage::masterLogoLength, status::kFoundMasterLogo},
        TaggedCase{"T!43", 9, &BiosImage::slaveLogoArea, &BiosImage::slaveLogoLength, status::kFoundSlaveLogo}),
    [](const auto& info) { return std::string(info.param.tag).substr(2); });

TEST_F(CorvaneLayoutTest, FlashModuleAndBootBlockOnTheGridOnly) {
  ImageBytes image = CorvaneImage(2, 1);
  // The "T!FR" at 0x3008 comes later but is off the grid, so it must not replace the one at
  // 0x2000.
  image.Put(0x2000, "T!FR").Put(0x2010, "T!B0").Put(0x3008, "T!FR");
  ParseAs(ImageRecord, image.bytes(), 0);
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.flashModule), 0x2000u);
  EXPECT_EQ(ImageRecord.bootBlockPresent, 1);

  ImageBytes offGrid = CorvaneImage(2, 1);
  offGrid.Put(0x2004, "T!FR").Put(0x2014, "T!B0");
  ParseAs(ImageRecord, offGrid.bytes(), 0);
  EXPECT_EQ(ImageRecord.flashModule, nullptr);
  // The first image set this to 1, so the parse itself has to clear it.
  EXPECT_EQ(ImageRecord.bootBlockPresent, 0);
}

TEST_F(CorvaneLayoutTest, ReadsIdentificationFromTheSignatureBlock) {
  // The signed block is the middle one of three, so neither the first nor the last block would
  // give these results by chance.
  ImageBytes image = CorvaneImage(3, 1);
  ParseAs(ImageRecord, image.bytes(), 0);
  EXPECT_EQ(ImageRecord.f0Block, 1u);
  EXPECT_STREQ(ImageRecord.version, "V1.20");
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.serialNumber), kBlock + 0x100);
  EXPECT_STREQ(ImageRecord.modelId, "ZT");
  EXPECT_EQ(ImageRecord.modelId[3], '\0');
  // The number comes from the six digits of the identification text, year first: 090316 is read as
  // 90316. The text form below is the separate "03/16/09" near the end of the block.
  EXPECT_EQ(ImageRecord.releaseDate, 90316u);
  EXPECT_STREQ(ImageRecord.releaseDateText, "03/16/09");
}

// Which block holds the identification data.
struct BlockCase {
  const char* name;
  size_t blocks;
  std::vector<size_t> signedBlocks;  // "T!F0" at offset 8 of these
  // No value leaves f0Block as the reset set it.
  std::optional<uint32_t> earlierBlock;  // f0Block left by an earlier parse
  uint32_t expected;
};

class CorvaneSignatureBlockTest : public CorvaneLayoutTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(CorvaneSignatureBlockTest, ChoosesTheBlock) {
  const BlockCase& c = GetParam();
  // No identification data is written, since the choice of block depends on the signature alone.
  ImageBytes image(c.blocks * kBlock);
  for (size_t block : c.signedBlocks) image.Put(block * kBlock + 8, "T!F0");
  // Has to be set before the parse, which uses it as the fallback when no block is signed.
  if (c.earlierBlock) ImageRecord.f0Block = *c.earlierBlock;
  ParseAs(ImageRecord, image.bytes(), 0);
  EXPECT_EQ(ImageRecord.f0Block, c.expected);
}

// Among several signed blocks the highest wins, and a signature replaces the earlier number even
// when it is lower, as with 1 after 3.
INSTANTIATE_TEST_SUITE_P(
    Blocks, CorvaneSignatureBlockTest,
    ::testing::Values(BlockCase{"NoSignatureMeansBlockZero", 4, {}, std::nullopt, 0},
                      BlockCase{"NoSignatureKeepsTheEarlierBlock", 4, {}, 2, 2},
                      BlockCase{"LastSignedBlockWins", 4, {1, 3}, std::nullopt, 3},
                      BlockCase{"SignatureReplacesEarlierBlock", 4, {1}, 3, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The size 2 * 0x10000 + 0x100 holds two whole blocks, so the tag at offset 8 of the remainder is
// inside the image but is not considered.
TEST_F(CorvaneLayoutTest, SignatureOnlyInWholeBlocksAtOffsetEight) {
  // A tag at offset 9, and one in a last block that is not whole, are no signature.
  ImageBytes image(2 * kBlock + 0x100);
  image.Put(kBlock + 9, "T!F0").Put(2 * kBlock + 8, "T!F0");
  ParseAs(ImageRecord, image.bytes(), 0);
  EXPECT_EQ(ImageRecord.f0Block, 0u);
}

TEST_F(CorvaneLayoutTest, WithoutSignatureReadsBlockZero) {
  // The data is in block 0 with no "T!F0", so reading it depends on the fallback to block 0 after
  // a reset.
  ImageBytes image = CorvaneImage(2, 0, /*signed_=*/false);
  ParseAs(ImageRecord, image.bytes(), 0);
  EXPECT_STREQ(ImageRecord.version, "V1.20");
  EXPECT_STREQ(ImageRecord.modelId, "ZT");
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.serialNumber), 0x100u);
}

struct VersionCase {
  const char* name;
  std::string_view text;
  const char* expected;
};

// A text that does not begin with a capital V leaves the version empty instead of being stored in
// part.
class CorvaneVersionTest : public CorvaneLayoutTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(CorvaneVersionTest, KeepsOnlyAVersionStartingWithV) {
  ImageBytes image = CorvaneImage(1, 0, true, GetParam().text);
  ParseAs(ImageRecord, image.bytes(), 0);
  EXPECT_STREQ(ImageRecord.version, GetParam().expected);
}

// The long text has 37 characters; the V and 30 digits are kept, which makes 31.
INSTANTIATE_TEST_SUITE_P(
    Versions, CorvaneVersionTest,
    ::testing::Values(VersionCase{"StartsWithV", "V2.10", "V2.10"}, VersionCase{"LowerCaseV", "v2.10", ""},
                      VersionCase{"Digit", "2.10", ""}, VersionCase{"Empty", "", ""},
                      VersionCase{"CutTo31", "V123456789012345678901234567890123456",
                                  "V123456789012345678901234567890"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CorvaneLayoutTest, ReleaseDateTakesTheLeadingDigits) {
  ImageBytes image = CorvaneImage(1, 0);
  // Overwrites the six date digits at 0x10D. Reading stops at the X, and 0903 gives 903.
  image.Put(0x100 + 13, "0903X6");
  ParseAs(ImageRecord, image.bytes(), 0);
  EXPECT_EQ(ImageRecord.releaseDate, 903u);
}

TEST_F(CorvaneLayoutTest, ClearsWhatItDoesNotFind) {
  ImageBytes first = CorvaneImage(2, 1);
  // The first image sets a value in each kind of field, so that the second parse has something to
  // clear.
  first.Put(0x2000, "T!FR").Put(0x2010, "T!B0").Put(0x3000, "_SM_");
  first.Put(0x4000, "T!PS").U16(0x4004, 0x40);
  ParseAs(ImageRecord, first.bytes(), 0);
  // Stops the test here if the first parse found nothing, since the null checks below would then
  // prove little.
  ASSERT_NE(ImageRecord.passwordArea, nullptr);
  // Written by hand after the first parse, so an empty text at the end must be the work of the
  // second one.
  std::strcpy(ImageRecord.romTypeText, "SST 49LF008A");

  ImageBytes second(2 * kBlock, 0x00);  // nothing at all
  ParseAs(ImageRecord, second.bytes(), 0);
  EXPECT_EQ(ImageRecord.flashModule, nullptr);
  EXPECT_EQ(ImageRecord.bootBlockPresent, 0);
  EXPECT_EQ(ImageRecord.dmiArea, nullptr);
  EXPECT_EQ(ImageRecord.dmiLength, 0u);
  EXPECT_EQ(ImageRecord.passwordArea, nullptr);
  EXPECT_EQ(ImageRecord.passwordLength, 0u);
  // The block number is kept, so the version is looked up in block 1, where the new image holds
  // zeros.
  EXPECT_STREQ(ImageRecord.version, "");
  EXPECT_STREQ(ImageRecord.romTypeText, "");
  EXPECT_EQ(ImageRecord.f0Block, 1u);  // kept: the new image has no signature
  // The found bits of the first image stay.
  EXPECT_EQ(RunStatus, status::kFoundDmi | status::kFoundPassword);
}

}  // namespace
}  // namespace zentrel
