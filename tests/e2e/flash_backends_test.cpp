// Whole silent updates of the real program on both flash back ends: the emulated ROM
// file, and chips of flashrom's dummy programmer (a chip of the ROM's size, a named SPI
// chip, regions smaller than their chip). The same image and machine leave the same
// ROM bytes on either.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/run_state.h"
#include "driver/flash_backend.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

constexpr int kKeepDmi = 0;
constexpr int kVerifyChecksum = 19;
constexpr int kExecuteFromNewBios = 27;

struct BackendCase {
  std::string name;
  const char* layout;
  Backend backend;
  std::vector<std::string> mkrom;  // the chip and the ROM's size
  std::optional<std::string> optionString;
  std::vector<std::string> keptAreas;
  bool bootBlockKept;
  bool areasFromLoadedImage = false;
};

void PrintTo(const BackendCase& c, std::ostream* out) { *out << c.name; }

std::vector<BackendCase> Cases() {
  const std::string phoenixOptions = OptionString({0, 1, 5, 6, 14, 27});
  std::vector<BackendCase> cases;
  for (Backend backend : {Backend::Emulated, Backend::Flashrom}) {
    const bool chip = backend == Backend::Flashrom;
    const std::string suffix = chip ? "OnAChip" : "OnTheRomFile";
    auto add = [&](const std::string& name, BackendCase c) {
      c.name = name + suffix;
      c.backend = backend;
      cases.push_back(c);
    };
    add("Corvane", {"", "corvane", backend, {}, std::nullopt, {"dmiArea"}, true});
    add("Award", {"", "award", backend, {}, std::nullopt, {"dmiArea"}, true});
    add("Phoenix", {"", "phoenix", backend, {}, phoenixOptions, {"passwordArea", "escdArea", "eventLogArea"}, true,
                    true});
    // Without position 5 the boot block is written too.
    add("CorvaneBootBlockWritten",
        {"", "corvane", backend, {}, OptionString({kKeepDmi, kExecuteFromNewBios}), {"dmiArea"}, false});
    add("CorvaneSixtyFourBlocks", {"", "corvane", backend,
                                   chip ? std::vector<std::string>{"--blocks", "64", "--chip", "SST25VF032B"}
                                        : std::vector<std::string>{"--blocks", "64"},
                                   std::nullopt, {"dmiArea"}, true});
    if (chip) {
      // The BIOS in the top megabyte of a 4 MiB chip, named or of variable size.
      add("AwardInANamedChipsTopMegabyte",
          {"", "award", backend, {"--chip", "SST25VF032B"}, std::nullopt, {"dmiArea"}, true});
      add("CorvaneInALargerChip",
          {"", "corvane", backend, {"--chip-size", "4194304"}, OptionString({kKeepDmi, kVerifyChecksum}),
           {"dmiArea"}, false});
    }
  }
  return cases;
}

class FlashBackendTest : public ::testing::TestWithParam<BackendCase> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (GetParam().backend == Backend::Flashrom && !driver::FlashromBuiltIn()) {
      GTEST_SKIP() << "this build has no flashrom back end";
    }
  }
};

TEST_P(FlashBackendTest, ASilentUpdateLeavesTheNewBiosWithItsKeptAreas) {
  const BackendCase& c = GetParam();
  UpdateWorld world(c.layout, c.backend, c.mkrom);
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(c.optionString));
  const bool loaded = c.areasFromLoadedImage;
  const InspectReport before = Inspect(c.layout, world.RomPath(), loaded);
  ASSERT_TRUE(before.ok) << before.text;
  const std::vector<uint8_t> chipBefore = testing::ReadFileBytes(world.ChipPath());

  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, 0) << Described(result) << world.Events();
  EXPECT_TRUE(world.Programmed()) << world.Events();
  const InspectReport newImage = Inspect(c.layout, world.NewImagePath(), loaded);
  EXPECT_TRUE(RomHoldsUpdate(world, loaded ? newImage : before, c.keptAreas, c.bootBlockKept));
  EXPECT_EQ(Inspect(c.layout, world.RomPath(), loaded).Field("version"), newImage.Field("version"));

  if (c.backend == Backend::Flashrom) {
    // The chip outside the BIOS region is as it was.
    const std::vector<uint8_t> chipAfter = testing::ReadFileBytes(world.ChipPath());
    ASSERT_EQ(chipAfter.size(), chipBefore.size());
    const size_t outside = chipAfter.size() - world.Rom().size();
    EXPECT_TRUE(std::equal(chipAfter.begin(), chipAfter.begin() + outside, chipBefore.begin()));
    // The chip's name came from flashrom, the layout from the chip's contents.
    EXPECT_NE(world.Events().find("chip name="), std::string::npos) << world.Events();
    EXPECT_NE(world.Events().find(" layout="), std::string::npos) << world.Events();
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, FlashBackendTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

class SameBytesTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (!driver::FlashromBuiltIn()) GTEST_SKIP() << "this build has no flashrom back end";
  }
};

// The same machine and image on both back ends: the ROM bytes after the update are the
// same, byte for byte.
TEST_P(SameBytesTest, BothBackEndsLeaveTheSameRom) {
  const std::string layout = GetParam();
  const std::optional<std::string> options =
      layout == "phoenix" ? std::optional<std::string>(OptionString({0, 1, 5, 6, 14, 27})) : std::nullopt;
  UpdateWorld file(layout, Backend::Emulated);
  UpdateWorld chip(layout, Backend::Flashrom);
  ASSERT_TRUE(file.Ready());
  ASSERT_TRUE(chip.Ready());
  ASSERT_EQ(file.Rom(), chip.Rom());
  ASSERT_TRUE(file.MakeProgram(options));
  ASSERT_TRUE(chip.MakeProgram(options));
  EXPECT_EQ(file.RunSilent().exitStatus, 0);
  EXPECT_EQ(chip.RunSilent().exitStatus, 0) << chip.Events();
  EXPECT_NE(file.Rom(), file.OriginalRom());
  EXPECT_TRUE(file.Rom() == chip.Rom()) << "the ROM bytes differ between the back ends";
}

INSTANTIATE_TEST_SUITE_P(Layouts, SameBytesTest, ::testing::Values("corvane", "award", "phoenix"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace zentrel::e2e
