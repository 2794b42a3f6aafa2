// The [FLASH] keys as the flashrom back end reads them before the library is asked
// anything, and the erase-block tally it reads from flashrom's debug lines.
#include <gtest/gtest.h>

#include <string>

#include "driver/flashrom_settings.h"

namespace zentrel::driver {
namespace {

constexpr char kFolder[] = "/machines/one/";

struct ProgrammerCase {
  const char* programmer;
  bool ok;
  const char* name;
  const char* parameters;
  const char* imagePath;
};

TEST(ProgrammerPlanTest, TakesTheStringApartAndPlacesADummyImageInTheMachineFolder) {
  for (const ProgrammerCase& c : {
           ProgrammerCase{"internal", true, "internal", "", ""},
           ProgrammerCase{"ch341a_spi:", true, "ch341a_spi", "", ""},
           ProgrammerCase{"dummy:emulate=VARIABLE_SIZE,size=1048576,image=chip.bin", true, "dummy",
                          "emulate=VARIABLE_SIZE,size=1048576,image=/machines/one/chip.bin", "/machines/one/chip.bin"},
           ProgrammerCase{"dummy:image=/chips/a.bin,emulate=SST25VF032B", true, "dummy",
                          "image=/chips/a.bin,emulate=SST25VF032B", "/chips/a.bin"},
           // Only the dummy programmer's image is a file of this machine.
           ProgrammerCase{"linux_spi:dev=/dev/spidev0.0,image=x", true, "linux_spi", "dev=/dev/spidev0.0,image=x", ""},
           // Empty parameters stay where they were, for flashrom to refuse.
           ProgrammerCase{"dummy:,emulate=X,,", true, "dummy", ",emulate=X,,", ""},
           ProgrammerCase{"", false, "", "", ""},
           ProgrammerCase{":emulate=VARIABLE_SIZE", false, "", "", ""},
       }) {
    SCOPED_TRACE(c.programmer);
    ProgrammerPlan plan;
    std::string error;
    ASSERT_EQ(PlanProgrammer(c.programmer, kFolder, &plan, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find("PROGRAMMER names no programmer"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(plan.name, c.name);
    EXPECT_EQ(plan.parameters, c.parameters);
    EXPECT_EQ(plan.imagePath, c.imagePath);
  }
}

TEST(ProgrammerPlanTest, AnEmptyImageIsNamedButNoPath) {
  ProgrammerPlan plan;
  std::string error;
  ASSERT_TRUE(PlanProgrammer("dummy:emulate=VARIABLE_SIZE,image=", kFolder, &plan, &error));
  EXPECT_TRUE(plan.namesImage);
  EXPECT_EQ(plan.imagePath, "");
}

struct RegionCase {
  const char* region;
  std::optional<uint32_t> size;
  uint64_t chipSize;
  bool ok;
  uint32_t offset;
  uint32_t placedSize;
  const char* says;
};

TEST(PlaceRegionTest, RegionElseTopSizeElseTheWholeChip) {
  for (const RegionCase& c : {
           RegionCase{"", std::nullopt, 0x400000, true, 0, 0x400000, ""},
           RegionCase{"", 0x100000, 0x400000, true, 0x300000, 0x100000, ""},
           RegionCase{"0x100000:0x100000", 0x200000, 0x400000, true, 0x100000, 0x100000, ""},
           RegionCase{"1048576:65536", std::nullopt, 0x400000, true, 0x100000, 0x10000, ""},
           RegionCase{"0x300000:0x100000", std::nullopt, 0x400000, true, 0x300000, 0x100000, ""},
           RegionCase{"0x300001:0x100000", std::nullopt, 0x400000, false, 0, 0, "lies outside the chip"},
           RegionCase{"0xFFFFFFFF:0xFFFFFFFF", std::nullopt, 0x400000, false, 0, 0, "lies outside the chip"},
           RegionCase{"0x0:0x0", std::nullopt, 0x400000, false, 0, 0, "lies outside the chip"},
           RegionCase{"", 0x800000, 0x400000, false, 0, 0, "lies outside the chip"},
           RegionCase{"0x100000", std::nullopt, 0x400000, false, 0, 0, "REGION is not offset:size"},
           RegionCase{"0x100000:", std::nullopt, 0x400000, false, 0, 0, "REGION is not offset:size"},
           RegionCase{"x:0x10", std::nullopt, 0x400000, false, 0, 0, "REGION is not offset:size"},
           RegionCase{"0:0x100000000", std::nullopt, 0x400000, false, 0, 0, "REGION is not offset:size"},
       }) {
    SCOPED_TRACE(std::string(c.region) + " size " + (c.size ? std::to_string(*c.size) : "none"));
    FlashromSettings settings;
    settings.region = c.region;
    settings.size = c.size;
    RegionPlace place;
    std::string error;
    ASSERT_EQ(PlaceRegion(settings, c.chipSize, &place, &error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(place.offset, c.offset);
      EXPECT_EQ(place.size, c.placedSize);
    } else {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace zentrel::driver
