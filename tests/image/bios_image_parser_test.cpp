// The choice of layout and what every parse starts from.
#include "image/bios_image_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/run_state.h"
#include "image/parse_fields.h"
#include "support/rom_fixtures.h"
#include "tools/rom_builder.h"

namespace zentrel {
namespace {

using testing::ImageBytes;
using testing::ParseAs;

// One image that reads differently by each layout: a Corvane identification in block 0
// (model "CV"), an Award "T!ID" (model "AW") and a Phoenix "DEVEL" (model "PH").
ImageBytes ThreeWayImage() {
  ImageBytes image(0x10000);
  image.Put(8, "T!F0").U16(0x34, 0x40).U16(0x41, 0x100).Text(0x100, "SNXCV12345678090316");
  image.Put(0x200, "T!ID").Text(0x210, "SNXAW").Text(0x216, "BIOS").Text(0x21B, "V1").Text(0x21E, "A").Text(0x220, "031609");
  image.Put(0x305, "DEVEL").Put(0x30A, "PH").Fill(0x30C, 1, 0);
  return image;
}

struct DispatchCase {
  uint32_t flags;
  const char* modelId;
};

class ParseBiosImageTest : public ::testing::TestWithParam<DispatchCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(ParseBiosImageTest, ChoosesTheLayoutByFlags) {
  ImageBytes image = ThreeWayImage();
  ImageRecord.data = image.bytes().data();
  ImageRecord.size = static_cast<uint32_t>(image.bytes().size());
  ImageRecord.flags = GetParam().flags;
  EXPECT_EQ(ParseBiosImage(ImageRecord), 1);
  EXPECT_STREQ(ImageRecord.modelId, GetParam().modelId);
}

INSTANTIATE_TEST_SUITE_P(Flags, ParseBiosImageTest,
                         ::testing::Values(DispatchCase{0x00, "CV"}, DispatchCase{0x02, "CV"},
                                           DispatchCase{0x08, "AW"}, DispatchCase{0x10, "PH"},
                                           DispatchCase{0x12, "PH"},
                                           // The Award bit wins when both are set.
                                           DispatchCase{0x18, "AW"}, DispatchCase{0xFF, "AW"}),
                         [](const auto& info) { return "Flags" + std::to_string(info.param.flags); });

// Every layout: the ROM type text that GetROMInfo filled is emptied, and the areas of
// an earlier image are gone while its found bits stay.
class EveryLayoutTest : public ::testing::TestWithParam<layout::Kind> {
 protected:
  void SetUp() override {
    ResetRunState();
    RunOptions.imageLoaded = 1;
  }
};

TEST_P(EveryLayoutTest, EmptiesRomTypeText) {
  tools::BuiltRom rom;
  std::string error;
  ASSERT_TRUE(tools::BuildRom(tools::DefaultRomSpec(GetParam()), &rom, &error)) << error;
  RomInfo.physicalAddress = rom.physicalAddress;
  std::strcpy(RomInfo.romTypeText, "SST 49LF008A");
  ParseAs(RomInfo, rom.bytes, rom.flags);
  EXPECT_STREQ(RomInfo.romTypeText, "");
}

TEST_P(EveryLayoutTest, NextParseStartsFromClearedAreas) {
  tools::BuiltRom rom;
  std::string error;
  ASSERT_TRUE(tools::BuildRom(tools::DefaultRomSpec(GetParam()), &rom, &error)) << error;
  RomInfo.physicalAddress = rom.physicalAddress;
  ParseAs(ImageRecord, rom.bytes, rom.flags);
  ASSERT_EQ(RunStatus, rom.foundBits);
  ASSERT_NE(ImageRecord.flashModule, nullptr);

  std::vector<uint8_t> blank(rom.bytes.size(), 0xFF);
  ParseAs(ImageRecord, blank, rom.flags);
  for (const AreaField& field : AreaFields()) {
    EXPECT_EQ(ImageRecord.*field.area, nullptr) << field.name;
    EXPECT_EQ(ImageRecord.*field.length, 0u) << field.name;
  }
  EXPECT_EQ(ImageRecord.flashModule, nullptr);
  EXPECT_EQ(ImageRecord.serialNumber, nullptr);
  EXPECT_EQ(RunStatus, rom.foundBits);  // found bits collect across parses
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayoutTest,
                         ::testing::Values(layout::Kind::Corvane, layout::Kind::Award, layout::Kind::Phoenix),
                         [](const auto& info) {
                           return std::string(info.param == layout::Kind::Corvane ? "Corvane"
                                              : info.param == layout::Kind::Award ? "Award"
                                                                                  : "Phoenix");
                         });

}  // namespace
}  // namespace zentrel
