#include "image/award_checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "records/run_state.h"

namespace zentrel {
namespace {

struct AwardCase {
  const char* name;
  size_t size;
  std::optional<size_t> lh5;    // offset of "-lh5-", none: missing
  std::optional<size_t> bs1;    // offset of "*BS1"
  uint8_t layoutType;
  uint8_t layoutOptions;
  std::optional<size_t> bbss;   // offset of "*BBSS*"
  std::optional<size_t> start;  // the summed range the check must use, when it can pass
  std::optional<size_t> end;
};

// An image of filler bytes that can never form a marker, with the markers placed and,
// when the case has a range, the right checksum byte after it.
std::vector<uint8_t> Build(const AwardCase& c, int checksumDelta = 0) {
  std::vector<uint8_t> image(c.size);
  for (size_t i = 0; i < c.size; ++i) image[i] = static_cast<uint8_t>(0x80 | (i * 31 % 127));
  auto put = [&](std::optional<size_t> at, const char* text) {
    if (at) std::memcpy(image.data() + *at, text, std::strlen(text));
  };
  put(c.lh5, "-lh5-");
  put(c.bbss, "*BBSS*");
  if (c.bs1) {
    put(c.bs1, "*BS1");
    // The layout bytes may lie past the end of a cut-off image.
    if (*c.bs1 + 5 < c.size) image[*c.bs1 + 5] = c.layoutType;
    if (*c.bs1 + 6 < c.size) image[*c.bs1 + 6] = c.layoutOptions;
  }
  if (c.start && c.end && *c.end + 1 < c.size) {
    uint8_t sum = 0;
    for (size_t i = *c.start; i <= *c.end; ++i) sum = static_cast<uint8_t>(sum + image[i]);
    image[*c.end + 1] = static_cast<uint8_t>(sum + checksumDelta);
  }
  return image;
}

bool Check(std::vector<uint8_t>& image) {
  BiosImage record;
  record.data = image.data();
  record.size = static_cast<uint32_t>(image.size());
  return CheckAwardChecksum(record);
}

class AwardChecksumPasses : public ::testing::TestWithParam<AwardCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(AwardChecksumPasses, WithTheRightByteAndFailsWithAnyOther) {
  const AwardCase& c = GetParam();
  std::vector<uint8_t> good = Build(c);
  EXPECT_TRUE(Check(good));
  for (int delta : {1, -1, 0x80}) {
    std::vector<uint8_t> bad = Build(c, delta);
    EXPECT_FALSE(Check(bad)) << delta;
  }
  // A byte changed just outside the range leaves the sum alone; one inside breaks it.
  if (*c.start > 0) {
    std::vector<uint8_t> before = Build(c);
    before[*c.start - 1] ^= 0x01;
    EXPECT_TRUE(Check(before));
  }
  std::vector<uint8_t> inside = Build(c);
  inside[*c.end] ^= 0x01;
  EXPECT_FALSE(Check(inside));
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, AwardChecksumPasses,
    ::testing::Values(
        AwardCase{"Type6", 0x2000, 0x20, 0x40, 6, 0, 0x1100, 0, 0x1FFD},
        AwardCase{"Type7", 0x2000, 0x20, 0x40, 7, 3, 0x1800, 0, 0x1FFD},
        AwardCase{"Type8", 0x3000, 0x20, 0x40, 8, 0, 0x1FFF, 0, 0x1FFD},
        AwardCase{"Type5", 0x10000, 0x20, 0x40, 5, 0, 0x8000, 0, 0xBFFD},
        AwardCase{"Type5Option0", 0x10000, 0x20, 0x40, 5, 1, 0x8000, 0, 0x9FFD},
        AwardCase{"Type5Option1", 0x10000, 0x20, 0x40, 5, 2, 0x8000, 0, 0x9FFD},
        AwardCase{"Type5BothOptions", 0x10000, 0x20, 0x40, 5, 3, 0x8000, 0, 0x7FFD},
        AwardCase{"StartAtTheModulesBlock", 0x20000, 0x12345, 0x40, 6, 0, 0x15000, 0x10000, 0x15FFD},
        AwardCase{"Type5InSecondBlock", 0x20000, 0x10010, 0x40, 5, 0, 0x14000, 0x10000, 0x1BFFD}),
    [](const auto& info) { return std::string(info.param.name); });

class AwardChecksumFails : public ::testing::TestWithParam<AwardCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

// Cases without a defined result fail, and never read past the image (the image is its
// own allocation of exactly its size, so the address sanitizer sees any such read).
TEST_P(AwardChecksumFails, WithoutReadingOutside) {
  const AwardCase& c = GetParam();
  std::vector<uint8_t> image = Build(c);
  EXPECT_FALSE(Check(image));
}

INSTANTIATE_TEST_SUITE_P(
    Undefined, AwardChecksumFails,
    ::testing::Values(AwardCase{"NoModuleMarker", 0x2000, std::nullopt, 0x40, 6, 0, 0x1100, 0, 0x1FFD},
                      AwardCase{"NoLayoutMarker", 0x2000, 0x20, std::nullopt, 6, 0, 0x1100, 0, 0x1FFD},
                      AwardCase{"NoEndMarker", 0x2000, 0x20, 0x40, 6, 0, std::nullopt, 0, 0x1FFD},
                      AwardCase{"LayoutType4", 0x2000, 0x20, 0x40, 4, 0, 0x1100, 0, 0x1FFD},
                      AwardCase{"LayoutType9", 0x2000, 0x20, 0x40, 9, 0, 0x1100, 0, 0x1FFD},
                      AwardCase{"EndBeforeStart", 0x20000, 0x10020, 0x40, 6, 0, 0x0100, 0x10000, 0x0FFD},
                      AwardCase{"ChecksumByteJustOutside", 0x1FFE, 0x20, 0x40, 6, 0, 0x1100, 0, 0x1FFD},
                      AwardCase{"EndOutside", 0x8000, 0x20, 0x40, 5, 0, 0x100, 0, 0xBFFD},
                      AwardCase{"LayoutBytesCutOff", 0x1006, 0x20, 0x1000, 6, 0, 0x100, 0, 0x0FFD}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AwardChecksum, EmptyOrMissingDataFails) {
  ResetRunState();
  BiosImage record;
  EXPECT_FALSE(CheckAwardChecksum(record));
  uint8_t byte = 0;
  record.data = &byte;
  EXPECT_FALSE(CheckAwardChecksum(record));  // size 0
}

// The first of several markers decides.
TEST(AwardChecksum, FirstLayoutMarkerDecides) {
  ResetRunState();
  const AwardCase c{"Type6", 0x2000, 0x20, 0x40, 6, 0, 0x1100, 0, 0x1FFD};
  std::vector<uint8_t> image = Build(c);
  // A later descriptor with another type must not be used: the range is unchanged,
  // but the marker bytes are inside it, so put the checksum right again.
  std::memcpy(image.data() + 0x80, "*BS1", 4);
  image[0x85] = 9;
  uint8_t sum = 0;
  for (size_t i = 0; i <= 0x1FFD; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  image[0x1FFE] = sum;
  EXPECT_TRUE(Check(image));
}

}  // namespace
}  // namespace zentrel
