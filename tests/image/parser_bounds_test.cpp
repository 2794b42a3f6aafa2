// Images whose positions, tables, chains and lengths point outside their bytes: the
// parsers leave such fields unset (an area its table named is found, and noted as
// outside) and never read outside. The buffers have exactly
// the image's size, so under AddressSanitizer a read past the end fails the test.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "image/bios_image_parser.h"
#include "support/rom_fixtures.h"
#include "tools/rom_builder.h"

namespace zentrel {
namespace {

using testing::ImageBytes;
using testing::OffsetIn;
using testing::ParseAs;
using testing::PointersInside;

constexpr uint32_t kBase = 0xFFFF0000;  // a one-block ROM at the top of the address space
// kBase + kBlock is exactly 2^32, so the address just past the ROM wraps to 0 in 32 bits. Bounds
// have to be checked on offsets and room left, not on end addresses.
constexpr size_t kBlock = 0x10000;

// One malformed image: build writes into a buffer of size bytes, the parser runs with flags, where
// 0 selects the Corvane layout, and check looks at the globals afterwards. A size below kEnd cuts
// the image inside a field. The last member has a default, so most cases leave it out.
struct BoundsCase {
  const char* name;
  uint32_t flags;
  size_t size;
  std::function<void(ImageBytes&)> build;
  std::function<void()> check;  // on ImageRecord and RunStatus
  uint32_t earlierF0Block = 0;
};

class ParserBoundsTest : public ::testing::TestWithParam<BoundsCase> {
 protected:
  void SetUp() override {
    ResetRunState();
    // The address tables hold physical addresses, which become offsets by way of this base, so it
    // has to be set before the parse. The cases build their addresses from the same kBase.
    RomInfo.physicalAddress = kBase;
    // Marks an image as loaded; in the Phoenix layout the 16-byte tags are looked at only then.
    RunOptions.imageLoaded = 1;
  }
};

TEST_P(ParserBoundsTest, LeavesOutsideFieldsNotFound) {
  const BoundsCase& c = GetParam();
  ImageBytes image(c.size);
  c.build(image);
  // Set after the reset and before the parse, because the parser may start from the block number
  // of an earlier image.
  ImageRecord.f0Block = c.earlierF0Block;
  ParseAs(ImageRecord, image.bytes(), c.flags);
  // The general rule is checked for every case first; check then adds what the particular case
  // expects.
  EXPECT_TRUE(PointersInside(ImageRecord));
  c.check();
}

void NoAreas() {
  EXPECT_EQ(ImageRecord.dmiArea, nullptr);
  EXPECT_EQ(ImageRecord.dmiLength, 0u);
  EXPECT_EQ(RunStatus, 0u);
  EXPECT_EQ(ImageRecord.areasOutside, 0u);
}

// No area placed; the ones a table or tag named are found, each noted as outside.
// An Award DMI entry keeps its length, which the merge compares.
std::function<void()> OnlyOutside(uint32_t foundBits, uint32_t dmiLength = 0) {
  return [=] {
    EXPECT_EQ(ImageRecord.dmiArea, nullptr);
    EXPECT_EQ(ImageRecord.dmiLength, dmiLength);
    EXPECT_EQ(RunStatus, foundBits);
    EXPECT_EQ(std::popcount(ImageRecord.areasOutside), std::popcount(foundBits));
  };
}

// Positions are written back from the end, so kEnd - 16 is the last 16-byte position, 0xFFF0, and
// the distance shows how many bytes are left for a tag and its fields.
const size_t kEnd = kBlock;  // the size of most cases

INSTANTIATE_TEST_SUITE_P(
    Images, ParserBoundsTest,
    ::testing::Values(
        // Corvane: tags at 16-byte positions whose lengths run past the end.
        BoundsCase{"CorvanePasswordRunsPastTheEnd", 0, kEnd,
                   [](ImageBytes& i) { i.Put(kEnd - 16, "T!PS").U16(kEnd - 12, 0x40); },
                   [] {
                     EXPECT_EQ(ImageRecord.passwordArea, nullptr);
                     OnlyOutside(status::kFoundPassword)();
                   }},
        BoundsCase{"CorvanePasswordLengthOutside", 0, kEnd - 12, [](ImageBytes& i) { i.Put(kEnd - 16, "T!PS"); },
                   [] { EXPECT_EQ(ImageRecord.passwordArea, nullptr); }},
        BoundsCase{"CorvaneLogoLengthOutside", 0, kEnd - 6, [](ImageBytes& i) { i.Put(kEnd - 16, "T!42"); },
                   [] { EXPECT_EQ(ImageRecord.masterLogoArea, nullptr); }},
        BoundsCase{"CorvaneLogoExactlyToTheEnd", 0, kEnd,
                   [](ImageBytes& i) { i.Put(kEnd - 16, "T!43").U16(kEnd - 7, 16); },
                   [] {
                     EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.slaveLogoArea), kEnd - 16);
                     EXPECT_EQ(ImageRecord.slaveLogoLength, 16u);
                   }},
        BoundsCase{"CorvaneSmAnchorRunsPastTheEnd", 0, kEnd, [](ImageBytes& i) { i.Put(kEnd - 2032, "_SM_"); },
                   OnlyOutside(status::kFoundDmi)},
        BoundsCase{"CorvaneTagCutByTheEnd", 0, kEnd - 14, [](ImageBytes& i) { i.Put(kEnd - 16, "T!"); },
                   [] { EXPECT_EQ(ImageRecord.flashModule, nullptr); }},
        // Corvane: module index entries pointing outside, or cut by the end.
        BoundsCase{"CorvaneIndexOffsetOutside", 0, kEnd,
                   [](ImageBytes& i) {
                     i.Put(8, "T!F0").Put(0x200, "T!MI").U16(0x207, 24);
                     i.Put(0x209, "DMT!").U32(0x20D, kEnd).U32(0x211, 0);
                     i.Put(0x215, "BUT!").U32(0x219, kEnd - 0x10).U32(0x21D, 0x11);
                     i.Put(0x3000, "_SM_");
                   },
                   [] {
                     EXPECT_EQ(ImageRecord.dmiArea, nullptr);  // the index still hides "_SM_"
                     EXPECT_EQ(ImageRecord.buCodeArea, nullptr);
                     EXPECT_EQ(ImageRecord.buCodeLength, 0u);
                     OnlyOutside(status::kFoundDmi | status::kFoundBuCode)();
                   }},
        BoundsCase{"CorvaneIndexLengthWraps", 0, kEnd,
                   [](ImageBytes& i) {
                     i.Put(0x200, "T!MI").U16(0x207, 12);
                     i.Put(0x209, "DMT!").U32(0x20D, 0x100).U32(0x211, 0xFFFFFFF0);
                   },
                   OnlyOutside(status::kFoundDmi)},
        BoundsCase{"CorvaneIndexEntriesCutByTheEnd", 0, kEnd,
                   [](ImageBytes& i) {
                     i.Put(kEnd - 16, "T!MI").U16(kEnd - 9, 0xFFFF);
                     i.Put(kEnd - 7, "DMT!");
                     i.Put(0x3000, "_SM_");
                   },
                   NoAreas},
        BoundsCase{"CorvaneIndexLengthOutside", 0, kEnd - 10,
                   [](ImageBytes& i) {
                     i.Put(kEnd - 16, "T!MI");
                     i.Put(0x3000, "_SM_");
                   },
                   NoAreas},
        // Corvane: the identification chain and texts.
        BoundsCase{"CorvaneFirstPointerOutside", 0, kEnd, [](ImageBytes& i) { i.U16(0x34, 0xFFFF); },
                   [] {
                     EXPECT_EQ(ImageRecord.serialNumber, nullptr);
                     EXPECT_STREQ(ImageRecord.modelId, "");
                     EXPECT_EQ(ImageRecord.releaseDate, 0u);
                   }},
        BoundsCase{"CorvaneSerialTextUnterminated", 0, kEnd,
                   [](ImageBytes& i) { i.U16(0x34, 0x40).U16(0x41, 0xFFF0).Fill(0xFFF0, 16, 'A'); },
                   [] {
                     EXPECT_EQ(ImageRecord.serialNumber, nullptr);
                     EXPECT_STREQ(ImageRecord.modelId, "AA");
                     EXPECT_EQ(ImageRecord.releaseDate, 0u);  // its digits would lie past the end
                   }},
        BoundsCase{"CorvaneModelIdOutside", 0, kEnd,
                   [](ImageBytes& i) { i.U16(0x34, 0x40).U16(0x41, 0xFFFE).Text(0xFFFE, "A"); },
                   [] {
                     EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.serialNumber), 0xFFFEu);
                     EXPECT_STREQ(ImageRecord.modelId, "");
                   }},
        BoundsCase{"CorvaneVersionRunsToTheEnd", 0, 0xE00A,
                   [](ImageBytes& i) { i.Put(0xE005, "V1.20"); },
                   [] {
                     EXPECT_STREQ(ImageRecord.version, "V1.20");
                     EXPECT_STREQ(ImageRecord.releaseDateText, "");
                   }},
        BoundsCase{"CorvaneDateTextCutByTheEnd", 0, 0xFFFA, [](ImageBytes& i) { i.Put(0xFFF5, "03/16"); },
                   [] { EXPECT_STREQ(ImageRecord.releaseDateText, ""); }},
        // The signature block of an earlier, larger image lies past this one.
        BoundsCase{"CorvaneEarlierSignatureBlockOutside", 0, kEnd, [](ImageBytes&) {},
                   [] {
                     EXPECT_EQ(ImageRecord.f0Block, 5u);
                     EXPECT_STREQ(ImageRecord.version, "");
                     EXPECT_EQ(ImageRecord.serialNumber, nullptr);
                     EXPECT_STREQ(ImageRecord.releaseDateText, "");
                   },
                   5},
        BoundsCase{"CorvaneTinyImage", 0, 3, [](ImageBytes& i) { i.Put(0, "T!F"); },
                   [] { EXPECT_EQ(ImageRecord.flashModule, nullptr); }},
        // Award: identification and table at the end.
        BoundsCase{"AwardIdentAtTheEnd", layout::kAward, kEnd, [](ImageBytes& i) { i.Put(kEnd - 16, "T!ID"); },
                   [] {
                     EXPECT_EQ(ImageRecord.serialNumber, nullptr);
                     EXPECT_STREQ(ImageRecord.modelId, "");
                     EXPECT_STREQ(ImageRecord.version, "");
                   }},
        BoundsCase{"AwardIdentTextsUnterminated", layout::kAward, kEnd,
                   [](ImageBytes& i) {
                     i.Put(kEnd - 64, "T!ID").Text(kEnd - 48, "SNXAW").Text(kEnd - 42, "BIOS").Text(kEnd - 37, "V1");
                     i.Fill(kEnd - 34, 34, 'Z');
                   },
                   [] {
                     EXPECT_STREQ(ImageRecord.modelId, "AW");
                     EXPECT_STREQ(ImageRecord.version, "");  // the fourth text never ends
                     EXPECT_STREQ(ImageRecord.releaseDateText, "");
                   }},
        BoundsCase{"AwardDateCutByTheEnd", layout::kAward, kEnd,
                   [](ImageBytes& i) {
                     i.Put(kEnd - 64, "T!ID").Text(kEnd - 48, "SNXAW").Text(kEnd - 42, "B").Text(kEnd - 40, "V1");
                     i.Text(kEnd - 37, std::string(32, 'D')).Put(kEnd - 4, "0316");
                   },
                   [] {
                     EXPECT_EQ(std::string(ImageRecord.version), "V1 " + std::string(28, 'D'));
                     EXPECT_STREQ(ImageRecord.releaseDateText, "");
                     EXPECT_EQ(ImageRecord.releaseDate, 0u);
                   }},
        BoundsCase{"AwardTableCutByTheEnd", layout::kAward, kEnd,
                   [](ImageBytes& i) {
                     i.Put(kEnd - 16, "Z!DA").U16(kEnd - 12, 32).Put(kEnd - 8, "T!DM").U32(kEnd - 4, kBase);
                   },
                   NoAreas},
        BoundsCase{"AwardTableAddressesOutside", layout::kAward, kEnd,
                   [](ImageBytes& i) {
                     i.Table(0x600, {{"T!DM", kBase - 0x100, 0x10},
                                     {"T!NV", kBase + 0xFFF0, 0x11},
                                     {"T!DM", kBase + 0x100, 0xFFFFFFFF}});
                   },
                   [] {
                     OnlyOutside(status::kFoundDmi | status::kFoundEscd, 0xFFFFFFFF)();  // the last entry's
                     EXPECT_EQ(ImageRecord.escdArea, nullptr);
                     EXPECT_EQ(ImageRecord.escdLength, 0u);
                   }},
        BoundsCase{"AwardAddressBelowAWrappingOffset", layout::kAward, 2 * kBlock,
                   // 0 - kBase wraps to 0x10000 in 32 bits, inside this image; yet an
                   // address below the ROM is outside it.
                   [](ImageBytes& i) { i.Table(0x600, {{"T!DM", 0, 0x10}}); }, OnlyOutside(status::kFoundDmi, 0x10)},
        // Phoenix: markers and tags near the end.
        BoundsCase{"PhoenixModelMarkerAtTheEnd", layout::kPhoenix, kEnd,
                   [](ImageBytes& i) { i.Put(kEnd - 6, "DEVELA"); },
                   [] { EXPECT_STREQ(ImageRecord.modelId, ""); }},
        BoundsCase{"PhoenixDateMarkerAtTheEnd", layout::kPhoenix, kEnd,
                   [](ImageBytes& i) { i.Put(kEnd - 15, "BCPSYS"); },
                   [] {
                     EXPECT_STREQ(ImageRecord.releaseDateText, "");
                     EXPECT_STREQ(ImageRecord.buildTimeText, "");
                     EXPECT_EQ(ImageRecord.releaseDate, 0u);
                   }},
        BoundsCase{"PhoenixTimeRunsToTheEnd", layout::kPhoenix, kEnd,
                   [](ImageBytes& i) { i.Put(kEnd - 28, "BCPSYS").Text(kEnd - 13, "03/16/09").Put(kEnd - 4, "10:2"); },
                   [] {
                     EXPECT_STREQ(ImageRecord.releaseDateText, "03/16/09");
                     EXPECT_STREQ(ImageRecord.buildTimeText, "10:2");
                     EXPECT_EQ(ImageRecord.buildTime, 102u);
                   }},
        BoundsCase{"PhoenixIdentAtTheEnd", layout::kPhoenix, kEnd, [](ImageBytes& i) { i.Put(kEnd - 16, "T!ID"); },
                   [] {
                     EXPECT_EQ(ImageRecord.serialNumber, nullptr);
                     EXPECT_STREQ(ImageRecord.modelId, "");
                     EXPECT_STREQ(ImageRecord.version, "");
                   }},
        BoundsCase{"PhoenixIdentFlagOutside", layout::kPhoenix, kEnd - 8,
                   [](ImageBytes& i) { i.Put(kEnd - 16, "T!ID"); },
                   [] { EXPECT_EQ(ImageRecord.bootBlockPresent, 1); /* from the load, not the flag */ }},
        BoundsCase{"PhoenixTableOutside", layout::kPhoenix, kEnd,
                   [](ImageBytes& i) {
                     i.Table(0x3000, {{"T!42", kBase - 1, 0x10},
                                      {"T!43", kBase + 0xFF00, 0x101},
                                      {"T!KB", kBase + 0x100, 0xFFFFFFFF}});
                     i.Put(kEnd - 16, "Z!DA").U16(kEnd - 12, 20).Put(kEnd - 8, "T!PS").U32(kEnd - 4, kBase);
                   },
                   [] {
                     EXPECT_EQ(ImageRecord.masterLogoArea, nullptr);
                     EXPECT_EQ(ImageRecord.slaveLogoArea, nullptr);
                     EXPECT_EQ(ImageRecord.kbcArea, nullptr);
                     EXPECT_EQ(ImageRecord.passwordArea, nullptr);  // its entry is cut by the end
                     OnlyOutside(status::kFoundMasterLogo | status::kFoundSlaveLogo | status::kFoundKbc)();
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// With size 0, an expression such as size - 4 would wrap to a huge value, and an empty vector may
// have a null data pointer. Each layout has its own scans, so each gets the empty image.
TEST(ParserBoundsEmptyTest, EmptyRecordInEveryLayout) {
  for (uint32_t flags : {0u, layout::kAward, layout::kPhoenix}) {
    ResetRunState();
    RunOptions.imageLoaded = 1;
    std::vector<uint8_t> none;
    ParseAs(ImageRecord, none, flags);
    EXPECT_TRUE(PointersInside(ImageRecord));
    EXPECT_EQ(RunStatus, 0u);
  }
}

// Generated ROMs cut at many lengths and with bytes changed at random: whatever the
// parser makes of them, every pointer it sets lies inside its record, in the image
// record and in RomInfo (a ROM copy of another size).
class ParserSweepTest : public ::testing::TestWithParam<layout::Kind> {};

TEST_P(ParserSweepTest, PointersStayInsideEveryCutAndCorruption) {
  tools::RomSpec romSpec = tools::DefaultRomSpec(GetParam());
  romSpec.blocks = 2;
  tools::BuiltRom rom;
  std::string error;
  // Stops the test if the ROM cannot be built, since the loops below would then check nothing of
  // use.
  ASSERT_TRUE(tools::BuildRom(romSpec, &rom, &error)) << error;
  std::mt19937 random(1234);
  std::vector<size_t> cuts;
  // The step is 1015 bytes, odd on purpose of alignment: 1015 modulo 16 is 7, so the cuts pass
  // through each position within a 16-byte step. The first cut, 0, gives an empty image.
  for (size_t cut = 0; cut <= rom.bytes.size(); cut += 0x3F7) cuts.push_back(cut);
  for (const auto& [name, area] : rom.areas) {
    // Cuts three bytes into each area and one byte before its end. An area at 0x4000 with length
    // 0x2000 gives 0x4003 and 0x5FFF, so its start is inside while its end is not.
    cuts.push_back(area.offset + 3);
    cuts.push_back(area.offset + area.length - 1);
  }
  for (size_t cut : cuts) {
    // Keeps the iterators built from cut inside the ROM's bytes.
    if (cut > rom.bytes.size()) continue;
    for (int round = 0; round < 3; ++round) {
      ResetRunState();
      RunOptions.imageLoaded = 1;
      RomInfo.physicalAddress = rom.physicalAddress;
      // Half as long as the image, so an area that fits the image may lie outside the ROM copy. A
      // parser that checked only the image's size would set a bad pointer in RomInfo.
      std::vector<uint8_t> romCopy(rom.bytes.begin(), rom.bytes.begin() + static_cast<long>(cut / 2));
      RomInfo.data = romCopy.empty() ? nullptr : romCopy.data();
      RomInfo.size = static_cast<uint32_t>(romCopy.size());
      std::vector<uint8_t> image(rom.bytes.begin(), rom.bytes.begin() + static_cast<long>(cut));
      // Round 0 parses the cut image unchanged; rounds 1 and 2 overwrite up to 64 random bytes,
      // which can turn lengths, offsets and addresses into any value. The empty test guards the
      // modulo by zero.
      for (int flips = 0; round > 0 && !image.empty() && flips < 64; ++flips) {
        image[random() % image.size()] = static_cast<uint8_t>(random());
      }
      ParseAs(ImageRecord, image, rom.flags);
      // Only the pointers are checked, as the fields found in damaged data have no fixed expected
      // values.
      ASSERT_TRUE(PointersInside(ImageRecord)) << "cut " << cut << " round " << round;
      ASSERT_TRUE(PointersInside(RomInfo)) << "cut " << cut << " round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ParserSweepTest,
                         ::testing::Values(layout::Kind::Corvane, layout::Kind::Award, layout::Kind::Phoenix));

}  // namespace
}  // namespace zentrel
