// The sample ROMs: every area the builder writes is found by the parser at its offset
// and length, in every layout and size; the identification reads back as built; the
// checksums hold; the broken variants break what they say; machine folders hold what
// the driver reads.
#include "tools/rom_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "records/run_state.h"
#include "image/byte_search.h"
#include "image/parse_fields.h"
#include "support/rom_fixtures.h"

namespace zentrel::tools {
namespace {

using zentrel::testing::OffsetIn;
using zentrel::testing::ParseAs;

// Builds sample ROMs from a RomSpec and feeds them to the updater's parser, so that builder and
// parser check each other. The usual path is Build, then ParseLoaded, which fills the global
// ImageRecord and RunStatus, then ExpectParsedAsBuilt, which compares these with the offsets,
// lengths and texts noted in BuiltRom. The globals outlive a parse, so a test that parses more
// than once calls ResetRunState in between. Checksum, refusal and version cases look at the
// builder's results alone. The names returned here become parts of test names and have to stay
// plain letters and digits.
std::string LayoutName(layout::Kind kind) {
  return kind == layout::Kind::Corvane ? "Corvane" : kind == layout::Kind::Award ? "Award" : "Phoenix";
}

// A failed build is recorded with its reason, but the test goes on with whatever BuildRom left, so
// later checks may fail as well.
BuiltRom Build(const RomSpec& romSpec) {
  BuiltRom rom;
  std::string error;
  EXPECT_TRUE(BuildRom(romSpec, &rom, &error)) << error;
  return rom;
}

// Parses the ROM as an image after a load, as the updater would.
void ParseLoaded(BuiltRom& rom) {
  // Has to be set before the parse: without it a Phoenix ROM yields no areas and no flash module.
  // The address goes into RomInfo even though the record being filled is ImageRecord.
  RunOptions.imageLoaded = 1;
  RomInfo.physicalAddress = rom.physicalAddress;
  ParseAs(ImageRecord, rom.bytes, rom.flags);
}

// The parse finds each area the builder wrote where it wrote it, unless the builder says
// the area cannot be found (a broken variant), and nothing else.
void ExpectParsedAsBuilt(const BuiltRom& rom) {
  EXPECT_EQ(RunStatus, rom.foundBits);
  for (const AreaField& field : AreaFields()) {
    SCOPED_TRACE(field.name);
    const auto placed = rom.areas.find(field.name);
    if (placed != rom.areas.end() && (rom.foundBits & field.foundBit) && !(rom.outsideBits & field.foundBit)) {
      EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.*field.area), placed->second.offset);
      EXPECT_EQ(ImageRecord.*field.length, placed->second.length);
    } else {
      EXPECT_EQ(ImageRecord.*field.area, nullptr);
    }
  }
  EXPECT_EQ(OffsetIn(ImageRecord, ImageRecord.flashModule), rom.flashModuleOffset);
  const bool serialWhereBuilt = OffsetIn(ImageRecord, ImageRecord.serialNumber) == rom.serialOffset;
  EXPECT_TRUE(serialWhereBuilt);
  if (serialWhereBuilt) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ImageRecord.serialNumber)), rom.serialText);
  }
  EXPECT_EQ(std::string(ImageRecord.modelId), rom.modelId);
  EXPECT_EQ(std::string(ImageRecord.version), rom.version);
  EXPECT_EQ(std::string(ImageRecord.releaseDateText), rom.releaseDateText);
  EXPECT_EQ(ImageRecord.releaseDate, rom.releaseDate);
  EXPECT_EQ(std::string(ImageRecord.buildTimeText), rom.buildTimeText);
  EXPECT_EQ(ImageRecord.buildTime, rom.buildTime);
  EXPECT_EQ(ImageRecord.bootBlockPresent != 0, rom.bootBlockPresent);
  if (layout::Of(rom.flags) == layout::Kind::Corvane) {
    EXPECT_EQ(ImageRecord.f0Block, rom.f0Block);
  }
}

struct SizeCase {
  layout::Kind kind;
  // In units of 0x10000 bytes. 65 is the largest count built here, and 66 is refused.
  uint32_t blocks;
};

class RomBuilderSizeTest : public ::testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(RomBuilderSizeTest, ParserFindsEveryArea) {
  RomSpec romSpec = DefaultRomSpec(GetParam().kind);
  romSpec.blocks = GetParam().blocks;
  BuiltRom rom = Build(romSpec);
  ASSERT_EQ(rom.bytes.size(), GetParam().blocks * 0x10000u);
  // The image ends at 4 GiB, a value that needs a 64-bit constant. With 65 blocks, 0x100000000 -
  // 0x410000 = 0xFFBF0000, which fits in 32 bits again.
  EXPECT_EQ(rom.physicalAddress, static_cast<uint32_t>(0x100000000ull - rom.bytes.size()));
  // A default spec asks for the layout's full set of areas, so even a single block has to hold
  // them.
  EXPECT_EQ(rom.areas.size(), AreasOf(GetParam().kind).size());
  ParseLoaded(rom);
  ExpectParsedAsBuilt(rom);
}

// One block leaves no space outside the boot block, two is the smallest size with a separate one,
// and 65 goes past the 1 MiB that 16 blocks fill. The generated names join layout and size, such
// as Award16.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RomBuilderSizeTest,
    ::testing::Values(SizeCase{layout::Kind::Corvane, 1}, SizeCase{layout::Kind::Corvane, 2},
                      SizeCase{layout::Kind::Corvane, 16}, SizeCase{layout::Kind::Corvane, 65},
                      SizeCase{layout::Kind::Award, 1}, SizeCase{layout::Kind::Award, 2},
                      SizeCase{layout::Kind::Award, 16}, SizeCase{layout::Kind::Award, 65},
                      SizeCase{layout::Kind::Phoenix, 1}, SizeCase{layout::Kind::Phoenix, 2},
                      SizeCase{layout::Kind::Phoenix, 16}, SizeCase{layout::Kind::Phoenix, 65}),
    [](const auto& info) { return LayoutName(info.param.kind) + std::to_string(info.param.blocks); });

class RomBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

// The top block stays the boot block: no area and no flash module in it (a one-block ROM
// has nothing else, so it is left out here).
TEST_F(RomBuilderTest, BootBlockHoldsNoArea) {
  for (layout::Kind kind : {layout::Kind::Corvane, layout::Kind::Award, layout::Kind::Phoenix}) {
    for (uint32_t blocks : {2u, 16u, 65u}) {
      SCOPED_TRACE(LayoutName(kind) + std::to_string(blocks));
      RomSpec romSpec = DefaultRomSpec(kind);
      romSpec.blocks = blocks;
      BuiltRom rom = Build(romSpec);
      for (const auto& [name, area] : rom.areas) {
        // The sum is the first offset after the area, so an area may end exactly where the boot
        // block starts.
        EXPECT_LE(area.offset + area.length, rom.bootBlockOffset) << name;
      }
      EXPECT_LT(rom.flashModuleOffset, rom.bootBlockOffset);
      // Apart from the boot block tag, the top block is its fill.
      const auto fill = std::count(rom.bytes.begin() + rom.bootBlockOffset, rom.bytes.end(), romSpec.bootBlockFill);
      // At least 65520 of the 65536 bytes equal the fill, which leaves up to 16 for the tag.
      EXPECT_GE(fill, 0x10000 - 16);
    }
  }
}

// The ROM's own parse, before any load: Corvane and Award find everything; Phoenix only
// the model ID and the dates.
TEST_F(RomBuilderTest, CurrentRomParseBeforeALoad) {
  for (layout::Kind kind : {layout::Kind::Corvane, layout::Kind::Award}) {
    // SetUp runs once for the test, not once per layout, so the found bits of the previous parse
    // have to be cleared here.
    ResetRunState();
    BuiltRom rom = Build(DefaultRomSpec(kind));
    RomInfo.physicalAddress = rom.physicalAddress;
    ParseAs(RomInfo, rom.bytes, rom.flags);
    EXPECT_EQ(RunStatus, rom.foundBits) << LayoutName(kind);
    EXPECT_EQ(std::string(RomInfo.version), rom.version);
  }
  ResetRunState();
  BuiltRom phoenix = Build(DefaultRomSpec(layout::Kind::Phoenix));
  RomInfo.physicalAddress = phoenix.physicalAddress;
  ParseAs(RomInfo, phoenix.bytes, phoenix.flags);
  // No found bit is set for a Phoenix ROM at this stage, and flashModule stays null, while the
  // model ID, date and time are filled in.
  EXPECT_EQ(RunStatus, 0u);
  EXPECT_EQ(std::string(RomInfo.modelId), phoenix.modelId);
  EXPECT_EQ(RomInfo.releaseDate, phoenix.releaseDate);
  EXPECT_EQ(RomInfo.buildTime, phoenix.buildTime);
  EXPECT_EQ(RomInfo.flashModule, nullptr);
}

TEST_F(RomBuilderTest, IdentificationAsEachLayoutReadsIt) {
  struct Expected {
    layout::Kind kind;
    const char* modelId;
    // The Award text includes what follows the space, while the other two read V1.20.
    const char* version;
    // The number form differs by layout: 03/16/09 becomes 09 03 16, or 90316, for Corvane and
    // Phoenix, and the same digits followed by 09, or 9031609, for Award. Values of different
    // layouts therefore cannot be compared with each other.
    uint32_t releaseDate;
  };
  for (const Expected& e : {Expected{layout::Kind::Corvane, "ZT", "V1.20", 90316},
                            Expected{layout::Kind::Award, "AW", "V1.20 ZT", 9031609},
                            Expected{layout::Kind::Phoenix, "PHX", "V1.20", 90316}}) {
    ResetRunState();
    BuiltRom rom = Build(DefaultRomSpec(e.kind));
    ParseLoaded(rom);
    EXPECT_STREQ(ImageRecord.modelId, e.modelId) << LayoutName(e.kind);
    EXPECT_STREQ(ImageRecord.version, e.version) << LayoutName(e.kind);
    EXPECT_EQ(ImageRecord.releaseDate, e.releaseDate) << LayoutName(e.kind);
    EXPECT_STREQ(ImageRecord.releaseDateText, "03/16/09") << LayoutName(e.kind);
  }
}

// Shorter model IDs stay readable in each layout, including an empty one.
TEST_F(RomBuilderTest, ShortModelIds) {
  for (layout::Kind kind : {layout::Kind::Corvane, layout::Kind::Award, layout::Kind::Phoenix}) {
    // The empty ID has to read back as an empty string, not as bytes that happen to follow its
    // place in the ROM.
    for (const char* model : {"", "A"}) {
      ResetRunState();
      RomSpec romSpec = DefaultRomSpec(kind);
      romSpec.modelId = model;
      BuiltRom rom = Build(romSpec);
      ParseLoaded(rom);
      EXPECT_STREQ(ImageRecord.modelId, model) << LayoutName(kind);
      // A short ID must not disturb the rest, so offsets, texts and dates are compared as well.
      ExpectParsedAsBuilt(rom);
    }
  }
}

// Sums from first to last, both included, so last has to be a valid index. The 32-bit sum has room
// to spare: even 65 blocks of 0xFF give 4259840 * 255 = 1086259200. The final cast keeps the low
// eight bits, which is the sum modulo 256.
uint8_t SumModulo256(const std::vector<uint8_t>& bytes, size_t first, size_t last) {
  uint32_t sum = 0;
  for (size_t i = first; i <= last; ++i) sum += bytes[i];
  return static_cast<uint8_t>(sum);
}

TEST_F(RomBuilderTest, CorvaneBytesSumToZero) {
  for (uint32_t blocks : {1u, 16u}) {
    RomSpec romSpec = DefaultRomSpec(layout::Kind::Corvane);
    romSpec.blocks = blocks;
    BuiltRom rom = Build(romSpec);
    EXPECT_EQ(SumModulo256(rom.bytes, 0, rom.bytes.size() - 1), 0);
    romSpec.broken = broken::kBadChecksum;
    // The broken ROM has the same number of blocks, so the size of the intact one still gives its
    // last index.
    EXPECT_NE(SumModulo256(Build(romSpec).bytes, 0, rom.bytes.size() - 1), 0);
  }
}

// The Award checksum as the check reads it: from the block of the first "-lh5-" to the
// end that "*BBSS*" and the "*BS1" type give, summed into the byte after it.
std::optional<bool> AwardChecksumHolds(const std::vector<uint8_t>& bytes) {
  // Each search result is empty when its tag is missing. The function then returns nullopt, which
  // a caller can tell apart from a checksum that does not match.
  const auto lh5 = FindFirst(bytes.data(), bytes.size(), "-lh5-");
  const auto bs1 = FindFirst(bytes.data(), bytes.size(), "*BS1");
  const auto bbss = FindFirst(bytes.data(), bytes.size(), "*BBSS*");
  if (!lh5 || !bs1 || !bbss) return std::nullopt;
  // The tag itself takes bytes 0 to 3; counted from its start, the type is byte 5 and the options
  // are byte 6.
  const uint8_t type = bytes[*bs1 + 5];
  const uint8_t options = bytes[*bs1 + 6];
  size_t end = 0;
  if (type == 5) {
    // Option bits 0 and 1 each shorten the range by 0x2000. With "*BBSS*" in the first block,
    // options 0 end it at 0xBFFD, options 1 at 0x9FFD and options 3 at 0x7FFD, so the checksum
    // byte is at 0xBFFE, 0x9FFE or 0x7FFE.
    end = (*bbss & 0xF0000) + 0xBFFD - ((options & 1) ? 0x2000 : 0) - ((options & 2) ? 0x2000 : 0);
  } else if (type >= 6 && type <= 8) {
    // These types ignore the options and end in the 0x1000-byte page that holds "*BBSS*". A tag in
    // the page at 0x1000 gives 0x1000 + 0xFFD = 0x1FFD, with the checksum at 0x1FFE.
    end = (*bbss & 0xFF000) + 0xFFD;
  } else {
    return std::nullopt;
  }
  // The byte at end is part of the sum and the checksum byte after it is not. The mask moves the
  // start from the tag back to the beginning of its block.
  return SumModulo256(bytes, *lh5 & 0xF0000, end) == bytes[end + 1];
}

struct AwardChecksumCase {
  uint8_t type;
  uint8_t options;
  // One past the last byte summed, counted from the start of the ROM.
  uint32_t byteOffset;
};

// No fixture resets the run state, because these cases check the bytes directly and do not parse
// them.
class AwardChecksumBuildTest : public ::testing::TestWithParam<AwardChecksumCase> {};

TEST_P(AwardChecksumBuildTest, ChecksumByteMatches) {
  RomSpec romSpec = DefaultRomSpec(layout::Kind::Award);
  romSpec.awardChecksumType = GetParam().type;
  romSpec.awardChecksumOptions = GetParam().options;
  BuiltRom rom = Build(romSpec);
  EXPECT_EQ(rom.checksumByteOffset, GetParam().byteOffset);
  EXPECT_EQ(AwardChecksumHolds(rom.bytes), std::optional<bool>(true));
  romSpec.broken = broken::kBadChecksum;
  // Comparing with an optional that holds false requires the tags to be still there; a ROM that
  // had lost one would give nullopt and fail here.
  EXPECT_EQ(AwardChecksumHolds(Build(romSpec).bytes), std::optional<bool>(false));
}

// Type 5 is tried with several options because they move the end. Type 8 with options 2 expects
// the same offset as type 6 with options 0, since the options have no effect there.
INSTANTIATE_TEST_SUITE_P(Types, AwardChecksumBuildTest,
                         ::testing::Values(AwardChecksumCase{5, 0, 0xBFFE}, AwardChecksumCase{5, 1, 0x9FFE},
                                           AwardChecksumCase{5, 3, 0x7FFE}, AwardChecksumCase{6, 0, 0x1FFE},
                                           AwardChecksumCase{7, 0, 0x1FFE}, AwardChecksumCase{8, 2, 0x1FFE}),
                         [](const auto& info) {
                           return "Type" + std::to_string(info.param.type) + "Options" +
                                  std::to_string(info.param.options);
                         });

TEST_F(RomBuilderTest, MergedAreasLeaveTheAwardChecksum) {
  BuiltRom rom = Build(DefaultRomSpec(layout::Kind::Award));
  for (const auto& [name, area] : rom.areas) {
    // Overwrites the areas as merged data would. The checksum is not computed again, so the areas
    // have to lie outside the summed range, or their new contents would change the sum.
    std::fill_n(rom.bytes.begin() + area.offset, area.length, 0x42);
  }
  EXPECT_EQ(AwardChecksumHolds(rom.bytes), std::optional<bool>(true));
}

// Broken variants: the parser must not find what they break, and still find the rest.
struct BrokenCase {
  const char* name;
  layout::Kind kind;
  uint32_t broken;
  // Zero means the variant damages something other than the way to the areas, so the parser still
  // finds the full set.
  uint32_t lostBits;  // found bits the variant takes away
};

class RomBuilderBrokenTest : public ::testing::TestWithParam<BrokenCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(RomBuilderBrokenTest, ParserSeesWhatIsBroken) {
  RomSpec romSpec = DefaultRomSpec(GetParam().kind);
  const uint32_t allBits = Build(romSpec).foundBits;
  romSpec.broken = GetParam().broken;
  BuiltRom rom = Build(romSpec);
  const bool outside = GetParam().broken & broken::kAreasOutside;
  // Areas placed outside are still found (their table names them), and noted as outside.
  EXPECT_EQ(rom.foundBits, outside ? allBits : allBits & ~GetParam().lostBits);
  EXPECT_EQ(rom.outsideBits, outside ? allBits & GetParam().lostBits : 0u);
  ParseLoaded(rom);
  ExpectParsedAsBuilt(rom);
  for (const AreaField& field : AreaFields()) {
    const auto placed = rom.areas.find(field.name);
    if (placed == rom.areas.end() || !(GetParam().lostBits & field.foundBit)) continue;
    if (outside) {
      // The table points outside: the area starts past the end or runs past it.
      EXPECT_GT(uint64_t{placed->second.offset} + placed->second.length, rom.bytes.size()) << field.name;
      EXPECT_NE(ImageRecord.areasOutside & AreaBit(field), 0u) << field.name;
    }
  }
}

// The table variants of Corvane and Award lose two found bits each. For Phoenix, 0x3FFFFFF clears
// bits 0 to 25 together.
INSTANTIATE_TEST_SUITE_P(
    Variants, RomBuilderBrokenTest,
    ::testing::Values(
        BrokenCase{"CorvaneTruncatedIndex", layout::Kind::Corvane, broken::kTruncatedTable,
                   status::kFoundDmi | status::kFoundBuCode},
        BrokenCase{"CorvaneIndexOutside", layout::Kind::Corvane, broken::kAreasOutside,
                   status::kFoundDmi | status::kFoundBuCode},
        BrokenCase{"CorvaneBadChecksum", layout::Kind::Corvane, broken::kBadChecksum, 0},
        BrokenCase{"CorvaneNoSignature", layout::Kind::Corvane, broken::kNoSignature, 0},
        BrokenCase{"AwardTruncatedTable", layout::Kind::Award, broken::kTruncatedTable,
                   status::kFoundDmi | status::kFoundEscd},
        BrokenCase{"AwardAreasOutside", layout::Kind::Award, broken::kAreasOutside,
                   status::kFoundDmi | status::kFoundEscd},
        BrokenCase{"PhoenixTruncatedTable", layout::Kind::Phoenix, broken::kTruncatedTable, 0x3FFFFFF},
        BrokenCase{"PhoenixAreasOutside", layout::Kind::Phoenix, broken::kAreasOutside, 0x3FFFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RomBuilderTest, CorvaneSmAnchorVariant) {
  RomSpec romSpec = DefaultRomSpec(layout::Kind::Corvane);
  romSpec.corvaneDmi = CorvaneDmi::SmAnchor;
  BuiltRom rom = Build(romSpec);
  // This variant leaves out the T!MI tag, so the parser has to find dmiArea by another route, and
  // buCodeArea is not built at all.
  EXPECT_EQ(rom.areas.count("buCodeArea"), 0u);
  EXPECT_EQ(rom.areas.at("dmiArea").length, 2048u);
  EXPECT_FALSE(FindFirst(rom.bytes.data(), rom.bytes.size(), "T!MI"));
  ParseLoaded(rom);
  ExpectParsedAsBuilt(rom);
  romSpec.broken = broken::kAreasOutside;
  BuiltRom outside = Build(romSpec);
  // Without this, the pointer from the first parse could still be in ImageRecord and make the last
  // check fail for the wrong reason.
  ResetRunState();
  ParseLoaded(outside);
  EXPECT_EQ(ImageRecord.dmiArea, nullptr);
}

TEST_F(RomBuilderTest, NoSignatureMeansNoSignatureTagInAnyBlock) {
  RomSpec romSpec = DefaultRomSpec(layout::Kind::Corvane);
  romSpec.broken = broken::kNoSignature;
  BuiltRom rom = Build(romSpec);
  for (size_t block = 0; block < romSpec.blocks; ++block) {
    // The tag would sit 8 bytes into a block. The length 4 leaves the literal's terminator out of
    // the comparison.
    EXPECT_NE(std::memcmp(rom.bytes.data() + block * 0x10000 + 8, "T!F0", 4), 0) << block;
  }
}

TEST_F(RomBuilderTest, ChosenAreasAndLengths) {
  RomSpec romSpec = DefaultRomSpec(layout::Kind::Phoenix);
  romSpec.areas = std::set<std::string>{"slaveLogoArea", "passwordArea"};
  // A length that is not a round number shows that the given value is used as it stands.
  romSpec.areaLengths["passwordArea"] = 0x333;
  BuiltRom rom = Build(romSpec);
  ASSERT_EQ(rom.areas.size(), 2u);
  EXPECT_EQ(rom.areas.at("passwordArea").length, 0x333u);
  // Exactly the two chosen bits, since areas left out of the selection must not be reported.
  EXPECT_EQ(rom.foundBits, status::kFoundPassword | status::kFoundSlaveLogo);
  ParseLoaded(rom);
  ExpectParsedAsBuilt(rom);
}

TEST_F(RomBuilderTest, WithoutBootBlock) {
  for (layout::Kind kind : {layout::Kind::Corvane, layout::Kind::Award}) {
    ResetRunState();
    RomSpec romSpec = DefaultRomSpec(kind);
    romSpec.bootBlock = false;
    BuiltRom rom = Build(romSpec);
    ParseLoaded(rom);
    EXPECT_EQ(ImageRecord.bootBlockPresent, 0) << LayoutName(kind);
  }
}

struct RefusedCase {
  const char* name;
  // Changes one property of a default spec that builds without it, so a refusal can be put down to
  // that change.
  std::function<void(RomSpec&)> change;
};

class RomBuilderRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RomBuilderRefusalTest, RefusesWithAReason) {
  RomSpec romSpec = DefaultRomSpec(layout::Kind::Corvane);
  GetParam().change(romSpec);
  BuiltRom rom;
  std::string error;
  EXPECT_FALSE(BuildRom(romSpec, &rom, &error));
  EXPECT_FALSE(error.empty());
}

// kbcArea is valid for Phoenix but unknown to Corvane, and a length for an unknown area is refused
// as well. "3/16/09" has seven characters instead of eight. Blocks are numbered from 0, so
// signature block 16 lies outside a 16-block ROM. A base of 0xFFFF0000 leaves room for a single
// 0x10000 block below 4 GiB, so a larger image would run past it.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, RomBuilderRefusalTest,
    ::testing::Values(RefusedCase{"NoBlocks", [](RomSpec& s) { s.blocks = 0; }},
                      RefusedCase{"TooManyBlocks", [](RomSpec& s) { s.blocks = 66; }},
                      RefusedCase{"UnknownArea", [](RomSpec& s) { s.areas = std::set<std::string>{"kbcArea"}; }},
                      RefusedCase{"UnknownLength", [](RomSpec& s) { s.areaLengths["hdcpKeyArea"] = 4; }},
                      RefusedCase{"AreasTooLarge", [](RomSpec& s) { s.areaLengths["buCodeArea"] = 0x200000; }},
                      RefusedCase{"TaggedAreaTooLong", [](RomSpec& s) { s.areaLengths["passwordArea"] = 0x10000; }},
                      RefusedCase{"ModelIdTooLong", [](RomSpec& s) { s.modelId = "ABC"; }},
                      RefusedCase{"DateNotEightCharacters", [](RomSpec& s) { s.releaseDate = "3/16/09"; }},
                      RefusedCase{"SignatureBlockOutside", [](RomSpec& s) { s.f0Block = 16; }},
                      RefusedCase{"PastTheAddressSpace", [](RomSpec& s) { s.physicalAddress = 0xFFFF0000; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RomBuilderTest, NewerImageOfTheSameMachine) {
  for (layout::Kind kind : {layout::Kind::Corvane, layout::Kind::Award, layout::Kind::Phoenix}) {
    SCOPED_TRACE(LayoutName(kind));
    const RomSpec romSpec = DefaultRomSpec(kind);
    const RomSpec newSpec = NewerImageOf(romSpec);
    BuiltRom rom = Build(romSpec);
    BuiltRom newer = Build(newSpec);
    EXPECT_EQ(newer.bytes.size(), rom.bytes.size());
    EXPECT_EQ(newer.physicalAddress, rom.physicalAddress);
    EXPECT_EQ(newer.modelId, rom.modelId);
    // Both dates come from one layout, and its number form starts with the year, so the later date
    // is the greater number.
    EXPECT_GT(newer.releaseDate, rom.releaseDate);
    EXPECT_NE(newer.version, rom.version);
    for (const auto& [name, area] : rom.areas) {
      // These two are ASSERTs because the check after them indexes both images with the older
      // ROM's offset and length.
      ASSERT_EQ(newer.areas.at(name).offset, area.offset) << name;
      ASSERT_EQ(newer.areas.at(name).length, area.length) << name;
      // The last byte of every area is fill, and differs between the two.
      EXPECT_NE(newer.bytes[area.offset + area.length - 1], rom.bytes[area.offset + area.length - 1]) << name;
    }
    EXPECT_NE(newer.bytes.back(), rom.bytes.back());  // the boot block differs too
  }
}

struct VersionCase {
  const char* before;
  const char* after;
};

class NewerVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(NewerVersionTest, RaisesTheLastNumber) {
  // The rest of the spec stays as constructed, since only the version text is compared.
  RomSpec romSpec;
  romSpec.version = GetParam().before;
  EXPECT_EQ(NewerImageOf(romSpec).version, GetParam().after);
}

// Only the last run of digits is raised: in V1.29 that is 29, which becomes 30, and the 1 before
// the dot stays. Text after the number is kept, 99 grows to three digits, and a version without
// digits gets a 1 appended.
INSTANTIATE_TEST_SUITE_P(Versions, NewerVersionTest,
                         ::testing::Values(VersionCase{"V1.20", "V1.21"}, VersionCase{"V1.29", "V1.30"},
                                           VersionCase{"V1.20 ZT", "V1.21 ZT"}, VersionCase{"99", "100"},
                                           VersionCase{"ABC", "ABC1"}));

}  // namespace
}  // namespace zentrel::tools
