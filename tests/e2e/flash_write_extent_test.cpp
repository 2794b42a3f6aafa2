// What a write through flashrom changes, as the driver's tally in events.log tells it,
// measured from the chip read before and after the write: only bytes of the BIOS
// region, without its top 64 KiB when the boot block is kept, and no more than differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "driver/flash_backend.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

using namespace option;

// A 1 MiB BIOS in the top of the 4 MiB SST25VF032B, whose erase blocks are 4 KiB sectors.
constexpr unsigned kSector = 0x1000;
constexpr unsigned kRegion = 0x100000;
constexpr unsigned kBootBlock = 0x10000;
// The newer image with the old image's fill bytes: only its version and date differ.
const std::vector<std::string> kOneBlockNewer = {"--new-code-fill", "0xFF", "--new-area-fill", "0xA5",
                                                 "--new-boot-fill", "0xB0", "--new-date", "06/15/10"};

struct Tally {
  unsigned long changed = 0;
  unsigned changedBlocks = 0;
  unsigned blocks = 0;
};

// The last write's tally; false when events.log tells none.
bool LastTally(const std::string& events, Tally* tally) {
  const size_t at = events.rfind(" changed=");
  return at != std::string::npos && std::sscanf(events.c_str() + at, " changed=%lu changed-blocks=%u/%u",
                                                &tally->changed, &tally->changedBlocks, &tally->blocks) == 3;
}

unsigned long BytesDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  unsigned long count = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i];
  return count;
}

struct ExtentCase {
  const char* name;
  std::vector<std::string> newer;  // how the newer image differs
  std::optional<std::string> optionString;
  unsigned leastChanged;           // bytes
  unsigned mostChanged;
};

void PrintTo(const ExtentCase& c, std::ostream* out) { *out << c.name; }

class FlashWriteExtentTest : public ::testing::TestWithParam<ExtentCase> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (!driver::FlashromBuiltIn()) GTEST_SKIP() << "this build has no flashrom back end";
  }
};

TEST_P(FlashWriteExtentTest, TheTallyIsWhatChangedInTheChip) {
  const ExtentCase& c = GetParam();
  UpdateWorld world("corvane", Backend::Flashrom, Joined({"--chip", "SST25VF032B"}, c.newer));
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(c.optionString));
  const std::vector<uint8_t> chipBefore = testing::ReadFileBytes(world.ChipPath());

  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(world.Programmed()) << world.Events();
  Tally tally;
  ASSERT_TRUE(LastTally(world.Events(), &tally)) << world.Events();
  const std::vector<uint8_t> chipAfter = testing::ReadFileBytes(world.ChipPath());
  EXPECT_EQ(tally.changed, BytesDiffering(chipBefore, chipAfter));
  EXPECT_EQ(tally.blocks, chipBefore.size() / kSector);
  EXPECT_GE(tally.changed, c.leastChanged);
  EXPECT_LE(tally.changed, c.mostChanged);
  EXPECT_LE(tally.changedBlocks * 1ul * kSector, kRegion);
  EXPECT_GE(tally.changedBlocks * 1ul * kSector, tally.changed);
}

// A chip that already holds what the write would leave changes nothing, and the tally
// says so: the update is the same image again.
TEST_F(FlashWriteExtentTest, AWriteOfWhatTheChipHoldsChangesNothing) {
  UpdateWorld world("corvane", Backend::Flashrom, {"--chip", "SST25VF032B"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(OptionString({kKeepDmi, kKeepBootBlock})));
  ASSERT_EQ(world.RunSilent().exitStatus, 0);
  ASSERT_EQ(world.RunSilent().exitStatus, 0);
  Tally tally;
  ASSERT_TRUE(LastTally(world.Events(), &tally)) << world.Events();
  EXPECT_EQ(tally.changed, 0u);
  EXPECT_EQ(tally.changedBlocks, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FlashWriteExtentTest,
    ::testing::Values(
        // One block differs: a few bytes of it change, nothing else.
        ExtentCase{"OneBlockDiffers", kOneBlockNewer, std::nullopt, 1, 4 * kSector},
        // The boot block written too: its bytes differ as well.
        ExtentCase{"OneBlockDiffersAndTheBootBlockIsWritten", kOneBlockNewer, OptionString({kKeepDmi}), 1,
                   kBootBlock + 4 * kSector},
        // A newer BIOS differs nearly everywhere outside the boot block: far more changes.
        ExtentCase{"ANewerBios", {}, std::nullopt, (kRegion - kBootBlock) / 2, kRegion - kBootBlock}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel::e2e
