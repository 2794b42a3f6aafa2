#include "image/keep_data_merge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "records/bios_image.h"
#include "image/bios_image_parser.h"
#include "support/fake_page_context.h"
#include "tools/rom_builder.h"

namespace zentrel {
namespace {

// Describes one area through pointers to members, so the same entry addresses that area in both
// RomInfo and ImageRecord. The merge acts only when keepBit is set in ProgramFlags and foundBit is
// set in RunStatus.
struct AreaField {
  const char* name;  // as the status line names it
  uint8_t* BiosImage::*pointer;
  uint32_t BiosImage::*length;
  uint32_t keepBit;
  uint32_t foundBit;
};

const AreaField kDmi{"DMI data", &BiosImage::dmiArea, &BiosImage::dmiLength, 0x4000, 0x08};
const AreaField kPassword{"Password data", &BiosImage::passwordArea, &BiosImage::passwordLength, 0x800000, 0x2000};
const AreaField kScPassword{"Smart Card Password data", &BiosImage::scPasswordArea, &BiosImage::scPasswordLength,
                            0x1000000, 0x4000};
const AreaField kBuCode{"BU code", &BiosImage::buCodeArea, &BiosImage::buCodeLength, 0x1000, 0x04};
const AreaField kInvertEeprom{"Invert EEPROM data", &BiosImage::invertEepromArea, &BiosImage::invertEepromLength,
                              0x20000, 0x80};
const AreaField kMasterLogo{"Master logo data", &BiosImage::masterLogoArea, &BiosImage::masterLogoLength, 0x80000,
                            0x200};
const AreaField kSlaveLogo{"Slave logo data", &BiosImage::slaveLogoArea, &BiosImage::slaveLogoLength, 0x2000000,
                           0x8000};
const AreaField kEscd{"ESCD data", &BiosImage::escdArea, &BiosImage::escdLength, 0x8000, 0x20};
const AreaField kKbc{"KBC Firmware data", &BiosImage::kbcArea, &BiosImage::kbcLength, 0x40000, 0x100};
const AreaField kBbvl{"BBVL+ Firmware data", &BiosImage::bbvlArea, &BiosImage::bbvlLength, 0x400, 0x01};
const AreaField kFingerprint{"Finger Print data", &BiosImage::fingerprintArea, &BiosImage::fingerprintLength,
                             0x10000, 0x40};
const AreaField kHdcpKey{"HDCP Key data", &BiosImage::hdcpKeyArea, &BiosImage::hdcpKeyLength, 0x4000000, 0x800000};
const AreaField kEventLog{"Event Log", &BiosImage::eventLogArea, &BiosImage::eventLogLength, 0x8000000, 0x1000000};
const AreaField kSlpData{"SLP Data", &BiosImage::slpDataArea, &BiosImage::slpDataLength, 0x10000000, 0x2000000};

// Areas the merge carries over for a ROM with neither the Award nor the Phoenix flag. These lists
// drive the per-area tests, so an area added to a layout's merge needs an entry here to be
// covered.
const std::vector<AreaField> kCorvaneAreas = {kDmi, kPassword, kScPassword, kBuCode, kInvertEeprom, kMasterLogo,
                                              kSlaveLogo};
// The Phoenix set has no DMI and no BU code entry; MergeForeignArea checks that choosing either of
// them there copies nothing.
const std::vector<AreaField> kPhoenixAreas = {kMasterLogo, kSlaveLogo, kEscd,     kKbc,      kBbvl,
                                              kFingerprint, kPassword, kScPassword, kHdcpKey, kEventLog,
                                              kSlpData,    kInvertEeprom};

// Zero, so Corvane has no bit of its own: it is the layout used when neither of the next two bits
// is set.
constexpr uint32_t kCorvane = 0x00;
constexpr uint32_t kAward = 0x08;
constexpr uint32_t kPhoenix = 0x10;
constexpr uint32_t kRomSize = 0x4000;
constexpr uint32_t kHeaderBytes = 48;  // the image sits behind a block header in the buffer

// A ROM copy of kRomSize bytes (its own allocation, so that a read past it is caught
// by the address sanitizer) and an image buffer holding an image of the same size.
class MergeTest : public ::testing::Test {
 protected:
  // Also called a second time from inside MergeOutside, so it has to rebuild the whole starting
  // state and not rely on fresh members.
  void SetUp() override {
    ResetRunState();
    rom_.resize(kRomSize);
    // No ROM byte equals the image's filler, so every copied byte shows.
    for (uint32_t i = 0; i < kRomSize; ++i) {
      // The values repeat every 256 bytes. At i = 12 the formula gives 12 * 7 + 1 = 85 = 0x55, the
      // filler, so the next line turns it into 0x56.
      rom_[i] = static_cast<uint8_t>(i * 7 + 1);
      if (rom_[i] == 0x55) rom_[i] = 0x56;
    }
    // The 0x100 bytes behind the image are filler too, so a write that runs past the image's end
    // still lands in this buffer and is counted by ChangedBytes.
    buffer_.assign(kRomSize + kHeaderBytes + 0x100, 0x55);
    // Taken after the vector has its final size, because assign may move the storage and leave an
    // earlier pointer dangling. The same holds for the ROM pointer below.
    page_.imageBuffer = {buffer_.data(), static_cast<uint32_t>(buffer_.size())};
    RomInfo.data = rom_.data();
    RomInfo.size = kRomSize;
    ImageRecord.data = buffer_.data() + kHeaderBytes;
    ImageRecord.size = kRomSize;
  }

  uint8_t* Image(uint32_t offset) { return ImageRecord.data + offset; }
  uint8_t* Rom(uint32_t offset) { return rom_.data() + offset; }

  // Sets pointer and length on both sides but no flags, so a placed area is not merged until
  // Choose is called. Offsets count from the start of the ROM copy and of the image, not of the
  // image buffer.
  void Place(const AreaField& area, uint32_t romOffset, uint32_t romLength, uint32_t imageOffset,
             uint32_t imageLength) {
    // Reads as RomInfo.*(area.pointer): the plain member access binds tighter than the
    // pointer-to-member operator.
    RomInfo.*area.pointer = Rom(romOffset);
    RomInfo.*area.length = romLength;
    ImageRecord.*area.pointer = Image(imageOffset);
    ImageRecord.*area.length = imageLength;
  }
  // Ors the bits in, so several areas can be chosen one after another in the same test.
  void Choose(const AreaField& area) {
    ProgramFlags |= area.keepBit;
    RunStatus |= area.foundBit;
  }

  // True when the image's bytes at imageOffset equal the ROM's at romOffset.
  bool Copied(uint32_t romOffset, uint32_t imageOffset, uint32_t length) {
    return std::memcmp(Image(imageOffset), Rom(romOffset), length) == 0;
  }
  // The number of image-buffer bytes that changed.
  size_t ChangedBytes() const {
    size_t changed = 0;
    for (uint8_t b : buffer_) changed += b != 0x55;
    return changed;
  }

  std::vector<uint8_t> rom_;
  std::vector<uint8_t> buffer_;
  fakes::FakePageContext page_;
};

// Each area of a layout is copied when chosen, and only its own bytes.
struct LayoutArea {
  uint32_t romFlags;
  AreaField area;
};

class MergeEachArea : public MergeTest, public ::testing::WithParamInterface<LayoutArea> {};

TEST_P(MergeEachArea, CopiesTheChosenAreaAndNothingElse) {
  const auto& [romFlags, area] = GetParam();
  RomInfo.flags = romFlags;
  // Both sides use offset 0x1000 so that one expectation fits every layout: Award reads the ROM's
  // DMI at the image's offset, the others at the ROM's own, and here these are the same place.
  Place(area, 0x1000, 0x40, 0x1000, 0x40);
  std::memcpy(Image(0x1000), Rom(0x1000), 4);  // the leading bytes the Corvane merge compares
  Choose(area);
  EXPECT_EQ(MergeKeptData(page_), 1);
  EXPECT_TRUE(Copied(0x1000, 0x1000, 0x40));
  // The four primed bytes lie inside the area, so the total is 0x40 and not 0x44.
  EXPECT_EQ(ChangedBytes(), 0x40u);
  EXPECT_TRUE(page_.statusList.lines.empty());
}

// Gives 7 Corvane, 2 Award and 12 Phoenix cases. Both tests of MergeEachArea run over all 21.
std::vector<LayoutArea> EachArea() {
  std::vector<LayoutArea> cases;
  for (const AreaField& area : kCorvaneAreas) cases.push_back({kCorvane, area});
  for (const AreaField& area : {kDmi, kEscd}) cases.push_back({kAward, area});
  for (const AreaField& area : kPhoenixAreas) cases.push_back({kPhoenix, area});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, MergeEachArea, ::testing::ValuesIn(EachArea()));

// What each layout does not merge, even when chosen.
TEST_P(MergeEachArea, NotChosenNotCopied) {
  const auto& [romFlags, area] = GetParam();
  RomInfo.flags = romFlags;
  Place(area, 0x1000, 0x40, 0x1000, 0x40);
  std::memcpy(Image(0x1000), Rom(0x1000), 4);
  // Keep bit without found bit, then found bit without keep bit.
  ProgramFlags = area.keepBit;
  MergeKeptData(page_);
  ProgramFlags = 0;
  RunStatus = area.foundBit;
  MergeKeptData(page_);
  EXPECT_EQ(ChangedBytes(), 4u);
}

// Pairs an area with a layout that does not carry it over. Both bits are set, so only the layout
// can be what holds the copy back.
struct ForeignArea {
  const char* name;
  uint32_t romFlags;
  AreaField area;
};

class MergeForeignArea : public MergeTest, public ::testing::WithParamInterface<ForeignArea> {};

TEST_P(MergeForeignArea, IsNotCopied) {
  const ForeignArea& c = GetParam();
  RomInfo.flags = c.romFlags;
  Place(c.area, 0x1000, 0x40, 0x1000, 0x40);
  std::memcpy(Image(0x1000), Rom(0x1000), 4);
  Choose(c.area);
  MergeKeptData(page_);
  EXPECT_EQ(ChangedBytes(), 4u);
}

// The last case sets both layout bits, 0x08 | 0x10 = 0x18. Phoenix would copy the password area
// and Award does not, so an untouched image shows that the Award bit wins.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MergeForeignArea,
    ::testing::Values(ForeignArea{"PhoenixDmi", kPhoenix, kDmi}, ForeignArea{"AwardPassword", kAward, kPassword},
                      ForeignArea{"AwardMasterLogo", kAward, kMasterLogo}, ForeignArea{"CorvaneEscd", kCorvane, kEscd},
                      ForeignArea{"CorvaneKbc", kCorvane, kKbc}, ForeignArea{"PhoenixBuCode", kPhoenix, kBuCode},
                      ForeignArea{"BothBitsIsAwardNoPassword", kAward | kPhoenix, kPassword}),
    [](const auto& info) { return std::string(info.param.name); });

// The boot block is the programming request's business: its keep bit copies nothing
// here, whatever is chosen besides.
TEST_F(MergeTest, BootBlockBitCopiesNothingInAnyLayout) {
  for (uint32_t romFlags : {kCorvane, kAward, kPhoenix}) {
    RomInfo.flags = romFlags;
    ProgramFlags = 0x800;
    // Marks every area as found, leaving the missing keep bits as the only thing that stops a
    // copy.
    RunStatus = 0xFFFFFFFF;
    MergeKeptData(page_);
    EXPECT_EQ(ChangedBytes(), 0u) << romFlags;
  }
}

struct CorvaneCase {
  const char* name;
  uint32_t romLength;
  uint32_t imageLength;
  std::string romLead;    // the first bytes of each area
  std::string imageLead;
  bool copied;
};

// Corvane copies an area only when both lengths are equal and not zero, and the leading text of
// the two matches. A mismatch leaves the image alone without a note in the status list.
class CorvaneConditions : public MergeTest, public ::testing::WithParamInterface<CorvaneCase> {};

TEST_P(CorvaneConditions, LengthsAndLeadingTextDecide) {
  const CorvaneCase& c = GetParam();
  RomInfo.flags = kCorvane;
  Place(kDmi, 0x800, c.romLength, 0x2000, c.imageLength);
  std::memcpy(Rom(0x800), c.romLead.data(), c.romLead.size());
  std::memcpy(Image(0x2000), c.imageLead.data(), c.imageLead.size());
  // Taken after the leading bytes are written, so the comparison sees only what the merge changes.
  const std::vector<uint8_t> before = buffer_;
  Choose(kDmi);
  MergeKeptData(page_);
  if (c.copied) {
    EXPECT_TRUE(Copied(0x800, 0x2000, c.romLength));
  } else {
    EXPECT_EQ(buffer_, before);
  }
  EXPECT_TRUE(page_.statusList.lines.empty());
}

// The leading bytes compare as text that ends at a zero: "D\0xy" and "D\0ab" both read as "D" and
// match, while "DMIa" and "DMIb" differ in the fourth byte. Strings holding a zero are built with
// an explicit length of 4, since a plain literal would be cut at the zero.
INSTANTIATE_TEST_SUITE_P(
    Corvane, CorvaneConditions,
    ::testing::Values(CorvaneCase{"EqualLengthsSameTag", 0x80, 0x80, "T!PS", "T!PS", true},
                      CorvaneCase{"RomShorter", 0x40, 0x80, "T!PS", "T!PS", false},
                      CorvaneCase{"RomLonger", 0x80, 0x40, "T!PS", "T!PS", false},
                      CorvaneCase{"LeadingBytesDiffer", 0x80, 0x80, "DMIa", "DMIb", false},
                      CorvaneCase{"BothStartWithZero", 0x80, 0x80, std::string("\0xyz", 4), std::string("\0abc", 4),
                                  true},
                      CorvaneCase{"DifferOnlyAfterAZero", 0x80, 0x80, std::string("D\0xy", 4), std::string("D\0ab", 4),
                                  true},
                      CorvaneCase{"ZeroLength", 0, 0, "T!PS", "T!PS", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MergeTest, AwardTakesTheRomDmiAtTheImagesOffset) {
  RomInfo.flags = kAward;
  Place(kDmi, 0x0200, 0x100, 0x3000, 0x100);  // the ROM's own table named 0x200
  Choose(kDmi);
  MergeKeptData(page_);
  // The merge moves RomInfo.dmiArea to the image's offset within the ROM. The fill repeats every
  // 0x100 bytes, so 0x200 and 0x3000 hold equal values and this pointer is what tells which of
  // them was used.
  EXPECT_EQ(RomInfo.dmiArea, Rom(0x3000));
  EXPECT_TRUE(Copied(0x3000, 0x3000, 0x100));
  EXPECT_EQ(ChangedBytes(), 0x100u);
}

// Even a ROM whose own table put its DMI data outside the ROM gives it from the
// image's offset: only the entry's length is compared.
TEST_F(MergeTest, AwardTakesTheRomDmiAtTheImagesOffsetWhereverTheRomsTableSaid) {
  RomInfo.flags = kAward;
  RomInfo.dmiArea = nullptr;
  RomInfo.dmiLength = 0x100;
  RomInfo.areasOutside = 0xFFFFFFFF;
  ImageRecord.dmiArea = Image(0x3000);
  ImageRecord.dmiLength = 0x100;
  Choose(kDmi);
  MergeKeptData(page_);
  EXPECT_EQ(RomInfo.dmiArea, Rom(0x3000));
  EXPECT_TRUE(Copied(0x3000, 0x3000, 0x100));
  EXPECT_EQ(ChangedBytes(), 0x100u);
  EXPECT_TRUE(LastNotKeptAreas().empty());
  ASSERT_EQ(LastMergedAreas().size(), 1u);
  EXPECT_EQ(LastMergedAreas()[0].offset, 0x3000u);
}

TEST_F(MergeTest, AwardDmiOfAnotherLengthStaysAndKeepsTheRomPointer) {
  RomInfo.flags = kAward;
  Place(kDmi, 0x0200, 0x80, 0x3000, 0x100);
  Choose(kDmi);
  MergeKeptData(page_);
  EXPECT_EQ(RomInfo.dmiArea, Rom(0x200));
  EXPECT_EQ(ChangedBytes(), 0u);
  ASSERT_EQ(LastNotKeptAreas().size(), 1u);
  EXPECT_STREQ(LastNotKeptAreas()[0].name, "DMI data");
  EXPECT_EQ(LastNotKeptAreas()[0].reason, "128 bytes in the ROM, 256 in the new image");
}

TEST_F(MergeTest, AwardEscdComesFromTheRomsOwnArea) {
  RomInfo.flags = kAward;
  Place(kEscd, 0x0400, 0x200, 0x2400, 0x200);
  Choose(kEscd);
  MergeKeptData(page_);
  EXPECT_TRUE(Copied(0x0400, 0x2400, 0x200));
  EXPECT_EQ(ChangedBytes(), 0x200u);

  // Lengths that differ: nothing.
  buffer_.assign(buffer_.size(), 0x55);
  Place(kEscd, 0x0400, 0x100, 0x2400, 0x200);
  MergeKeptData(page_);
  EXPECT_EQ(ChangedBytes(), 0u);
}

TEST_F(MergeTest, PhoenixCopiesEachAreaWithTheImagesOwnLength) {
  RomInfo.flags = kPhoenix;
  // The ROM's lengths are never looked at.
  Place(kMasterLogo, 0x1000, 0, 0x1000, 0x300);
  // The ROM claims 0x999 bytes but the image's 0x120 decides. The two areas do not overlap, so
  // their changed bytes simply add up to 0x420.
  Place(kSlaveLogo, 0x2000, 0x999, 0x2000, 0x120);
  Choose(kMasterLogo);
  Choose(kSlaveLogo);
  MergeKeptData(page_);
  EXPECT_TRUE(Copied(0x1000, 0x1000, 0x300));
  EXPECT_TRUE(Copied(0x2000, 0x2000, 0x120));
  EXPECT_EQ(ChangedBytes(), 0x300u + 0x120u);
}

// Areas that reach outside their buffers are never copied, in any layout, and the
// merge names them as not kept (the flash sequence then says so).
struct OutsideCase {
  const char* name;
  uint32_t romFlags;
  AreaField area;
  int64_t romOffset;     // from the ROM copy's start
  int64_t imageOffset;   // from the image's start
  uint32_t length;
};

class MergeOutside : public MergeTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(MergeOutside, IsSkippedAndNamed) {
  const OutsideCase& c = GetParam();
  RomInfo.flags = c.romFlags;
  // Pointers are formed only inside the two vectors or as stand-ins far from them.
  uint8_t far[1] = {};
  auto at = [&](uint8_t* start, uint32_t size, int64_t offset) -> uint8_t* {
    return offset >= 0 && offset <= size ? start + offset : far;
  };
  RomInfo.*c.area.pointer = at(rom_.data(), kRomSize, c.romOffset);
  RomInfo.*c.area.length = c.length;
  ImageRecord.*c.area.pointer = at(ImageRecord.data, ImageRecord.size, c.imageOffset);
  ImageRecord.*c.area.length = c.length;
  Choose(c.area);
  const std::vector<uint8_t> before = buffer_;
  MergeKeptData(page_);
  EXPECT_EQ(buffer_, before);
  EXPECT_TRUE(LastMergedAreas().empty());
  ASSERT_EQ(LastNotKeptAreas().size(), 1u);
  EXPECT_STREQ(LastNotKeptAreas()[0].name, c.area.name);
  EXPECT_FALSE(LastNotKeptAreas()[0].reason.empty());
  EXPECT_TRUE(page_.statusList.lines.empty());
}

// The limit is the image's end, not the buffer's: an area at kRomSize - 0x10 with length 0x40 ends
// 0x30 bytes past the image yet still fits the spare tail. In the huge length case, 0x100 +
// 0xFFFFFFF0 wraps to 0xF0 in 32 bits, so a check on that sum would let it through.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MergeOutside,
    ::testing::Values(
        OutsideCase{"CorvaneRomAreaPastTheEnd", kCorvane, kPassword, kRomSize - 0x20, 0x100, 0x40},
        OutsideCase{"CorvaneImageAreaPastTheImage", kCorvane, kMasterLogo, 0x100, kRomSize - 0x10, 0x40},
        OutsideCase{"CorvaneRomAreaNowhere", kCorvane, kSlaveLogo, -1, 0x100, 0x40},
        OutsideCase{"AwardImageDmiNowhere", kAward, kDmi, 0x100, -1, 0x40},
        OutsideCase{"AwardDmiOffsetPastTheRom", kAward, kDmi, 0x100, kRomSize - 0x20, 0x40},
        OutsideCase{"AwardEscdRomPastTheEnd", kAward, kEscd, kRomSize - 1, 0x100, 0x40},
        OutsideCase{"PhoenixRomAreaPastTheEnd", kPhoenix, kKbc, kRomSize - 0x10, 0x100, 0x40},
        OutsideCase{"PhoenixImageAreaPastTheImage", kPhoenix, kEventLog, 0x100, kRomSize, 0x40},
        OutsideCase{"PhoenixHugeLength", kPhoenix, kSlpData, 0x100, 0x100, 0xFFFFFFF0u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MergeTest, ImageOutsideTheImageBufferIsNeverWritten) {
  RomInfo.flags = kPhoenix;
  std::vector<uint8_t> elsewhere(kRomSize, 0x55);
  ImageRecord.data = elsewhere.data();
  ImageRecord.masterLogoArea = elsewhere.data() + 0x100;
  ImageRecord.masterLogoLength = 0x40;
  RomInfo.masterLogoArea = Rom(0x100);
  Choose(kMasterLogo);
  MergeKeptData(page_);
  EXPECT_EQ(std::vector<uint8_t>(kRomSize, 0x55), elsewhere);
  ASSERT_EQ(LastNotKeptAreas().size(), 1u);
  EXPECT_STREQ(LastNotKeptAreas()[0].name, "Master logo data");
}

TEST_F(MergeTest, MergingTwiceGivesTheSameBytes) {
  RomInfo.flags = kCorvane;
  Place(kPassword, 0x800, 0x80, 0x900, 0x80);
  // Corvane needs matching leading bytes. The first merge leaves them matching, so the second call
  // goes through the copy again and does not stop at the comparison.
  std::memcpy(Image(0x900), Rom(0x800), 4);
  Choose(kPassword);
  MergeKeptData(page_);
  const std::vector<uint8_t> once = buffer_;
  MergeKeptData(page_);
  EXPECT_EQ(buffer_, once);
  EXPECT_TRUE(Copied(0x800, 0x900, 0x80));
}

// Generated pairs: the machine's ROM and a newer image of it whose areas hold other
// bytes. After the merge the image holds the machine's own bytes in every area its
// layout carries over, and the new image's bytes everywhere else.
struct GeneratedCase {
  const char* name;
  layout::Kind kind;
  std::vector<std::string> merged;  // field names of the areas the layout carries over
};

// Does not derive from MergeTest, since it builds its own buffers from generated files; the test
// body therefore resets the run state itself.
class MergeGeneratedPair : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(MergeGeneratedPair, ImageHoldsTheMachinesOwnAreas) {
  ResetRunState();
  const GeneratedCase& c = GetParam();
  const tools::RomSpec romSpec = tools::DefaultRomSpec(c.kind);
  tools::BuiltRom rom;
  tools::BuiltRom image;
  std::string error;
  ASSERT_TRUE(tools::BuildRom(romSpec, &rom, &error)) << error;
  ASSERT_TRUE(tools::BuildRom(tools::NewerImageOf(romSpec), &image, &error)) << error;
  ASSERT_EQ(rom.bytes.size(), image.bytes.size());

  // The ROM is read and parsed before any image is loaded, as at the page's creation.
  std::vector<uint8_t> romCopy = rom.bytes;
  RomInfo.data = romCopy.data();
  RomInfo.size = static_cast<uint32_t>(romCopy.size());
  RomInfo.flags = rom.flags;
  RomInfo.physicalAddress = rom.physicalAddress;
  ParseBiosImage(RomInfo);

  std::vector<uint8_t> buffer(kHeaderBytes + image.bytes.size() + 0x1000, 0);
  std::copy(image.bytes.begin(), image.bytes.end(), buffer.begin() + kHeaderBytes);
  fakes::FakePageContext page;
  page.imageBuffer = {buffer.data(), static_cast<uint32_t>(buffer.size())};
  ImageRecord.data = buffer.data() + kHeaderBytes;
  ImageRecord.size = static_cast<uint32_t>(image.bytes.size());
  ImageRecord.flags = rom.flags;
  // Set only after the ROM has been parsed and before the image is, so that each parse runs in the
  // state it has in the program.
  RunOptions.imageLoaded = 1;
  ParseBiosImage(ImageRecord);

  // Asks for every area at once. The test never sets RunStatus, so the found bits the merge needs
  // must come from the two parses.
  ProgramFlags = flags::kKeepAllInteractive;
  MergeKeptData(page);

  // The expected image is put together from the builder's own area table, not from the pointers
  // the parser found, so a parser error cannot hide itself here.
  std::vector<uint8_t> expected = image.bytes;
  for (const std::string& name : c.merged) {
    const auto area = rom.areas.find(name);
    ASSERT_NE(area, rom.areas.end()) << name;
    const auto own = image.areas.find(name);
    ASSERT_NE(own, image.areas.end()) << name;
    // The ROM's offset is used below for both byte vectors, which is right only while the two
    // builds place the area at the same spot.
    ASSERT_EQ(area->second.offset, own->second.offset) << name;
    const auto begin = rom.bytes.begin() + area->second.offset;
    // The areas of the two differ, or the test would show nothing.
    EXPECT_FALSE(std::equal(begin, begin + area->second.length, expected.begin() + area->second.offset)) << name;
    std::copy(begin, begin + area->second.length, expected.begin() + area->second.offset);
  }
  const std::vector<uint8_t> merged(ImageRecord.data, ImageRecord.data + ImageRecord.size);
  // Compares the whole image, so a copy outside the listed areas fails as well. The loop stops at
  // the first difference to report its offset instead of printing two full images.
  for (size_t i = 0; i < merged.size(); ++i) {
    ASSERT_EQ(merged[i], expected[i]) << "first difference at offset 0x" << std::hex << i;
  }
  EXPECT_TRUE(page.statusList.lines.empty());
}

// The names are keys into the builder's area map and must match it exactly; a name it lacks fails
// the lookup and ends the test.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MergeGeneratedPair,
    ::testing::Values(
        GeneratedCase{"Corvane", layout::Kind::Corvane,
                      {"dmiArea", "passwordArea", "scPasswordArea", "buCodeArea", "invertEepromArea",
                       "masterLogoArea", "slaveLogoArea"}},
        GeneratedCase{"Award", layout::Kind::Award, {"dmiArea", "escdArea"}},
        GeneratedCase{"Phoenix", layout::Kind::Phoenix,
                      {"masterLogoArea", "slaveLogoArea", "escdArea", "kbcArea", "bbvlArea", "fingerprintArea",
                       "passwordArea", "scPasswordArea", "hdcpKeyArea", "eventLogArea", "slpDataArea",
                       "invertEepromArea"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel
