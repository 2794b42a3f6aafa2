// Unattended updates of the real program on emulated notebooks of each layout: the ROM
// ends up holding the new BIOS with the kept areas and the boot block as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

struct LayoutCase {
  const char* layout;
  // The Phoenix ROM's own parse finds no flash module (its tags are read only from a
  // loaded image), so its programs run the flash module of the new image.
  std::optional<std::string> optionString;
  std::vector<std::string> keptAreas;
  bool areasFromLoadedImage;
};

std::vector<LayoutCase> LayoutCases() {
  return {
      // No option string: the defaults keep the DMI data and the boot block.
      {"corvane", std::nullopt, {"dmiArea"}, false},
      {"award", std::nullopt, {"dmiArea"}, false},
      // DMI (no such area there), password, boot block, ESCD, event log; new flash module.
      {"phoenix", OptionString({0, 1, 5, 6, 14, 27}), {"passwordArea", "escdArea", "eventLogArea"}, true},
  };
}

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.layout; }

class SilentUpdateTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_P(SilentUpdateTest, TheRomHoldsTheNewBiosWithItsKeptAreas) {
  const LayoutCase& c = GetParam();
  UpdateWorld world(c.layout);
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(c.optionString));
  // A Phoenix image shows its identification only to a parse after a load.
  const bool loaded = c.areasFromLoadedImage;
  const InspectReport before = Inspect(c.layout, world.RomPath(), loaded);
  ASSERT_TRUE(before.ok);

  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(world.Programmed()) << world.Events();
  EXPECT_FALSE(world.RestartRequested("")) << world.Events();
  // Nothing of a silent run is shown.
  EXPECT_EQ(result.standardOutput, "");

  const InspectReport newImage = Inspect(c.layout, world.NewImagePath(), loaded);
  // The areas are placed where the parse of the image that was merged finds them.
  EXPECT_TRUE(RomHoldsUpdate(world, loaded ? newImage : before, c.keptAreas, true));
  const InspectReport after = Inspect(c.layout, world.RomPath(), loaded);
  EXPECT_NE(before.Field("version"), "");
  EXPECT_NE(after.Field("version"), before.Field("version"));
  EXPECT_EQ(after.Field("version"), newImage.Field("version"));
  EXPECT_EQ(after.Field("releaseDateText"), newImage.Field("releaseDateText"));
}

TEST_P(SilentUpdateTest, RebootAsksForARestartAfterProgramming) {
  const LayoutCase& c = GetParam();
  UpdateWorld world(c.layout);
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(c.optionString));

  const testing::ProcessResult result = world.RunSilent({"/REB"});
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(world.Programmed()) << world.Events();
  EXPECT_TRUE(world.RestartRequested("0x6")) << world.Events();
  // The restart comes after the ROM was written.
  const std::string events = world.Events();
  EXPECT_LT(events.find("program "), events.find("restart "));
}

INSTANTIATE_TEST_SUITE_P(Layouts, SilentUpdateTest, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& info) { return std::string(info.param.layout); });

class LegacyPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

// A 9x machine: the driver's legacy device and records carry the whole run.
TEST_F(LegacyPlatformTest, ASilentUpdateWorksThroughTheLegacyRecords) {
  UpdateWorld world("corvane", {"--platform", "9x"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const InspectReport before = Inspect("corvane", world.RomPath(), false);

  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(world.Programmed()) << world.Events();
  // The legacy read-back maps the ROM by its physical address; no NT record is sent.
  const std::string events = world.Events();
  EXPECT_NE(events.find("request title=GetROMData phys="), std::string::npos) << events;
  EXPECT_EQ(events.find("status=0x"), std::string::npos) << events;
  EXPECT_TRUE(RomHoldsUpdate(world, before, {"dmiArea"}, true));
}

}  // namespace
}  // namespace zentrel::e2e
