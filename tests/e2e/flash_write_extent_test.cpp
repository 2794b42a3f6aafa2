// What a write through flashrom touches, as the driver's tally in events.log tells it
// from flashrom's erase-block walk: only the BIOS region, without its top 64 KiB when
// the boot block is kept, and of that only the erase blocks that differ.
#include <gtest/gtest.h>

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
  unsigned erasedBlocks = 0;
  unsigned blocks = 0;
  unsigned long erased = 0;
  unsigned long written = 0;
};

// The last write's tally; false when events.log tells none.
bool LastTally(const std::string& events, Tally* tally) {
  const size_t at = events.rfind("chip write erase-blocks=");
  return at != std::string::npos &&
         std::sscanf(events.c_str() + at, "chip write erase-blocks=%u/%u erased=%lu written=%lu", &tally->erasedBlocks,
                     &tally->blocks, &tally->erased, &tally->written) == 4;
}

struct ExtentCase {
  const char* name;
  std::vector<std::string> newer;  // how the newer image differs
  std::optional<std::string> optionString;
  unsigned walked;                 // the erase blocks of the write's layout
  unsigned leastWritten;           // bytes
  unsigned mostWritten;
};

void PrintTo(const ExtentCase& c, std::ostream* out) { *out << c.name; }

class FlashWriteExtentTest : public ::testing::TestWithParam<ExtentCase> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (!driver::FlashromBuiltIn()) GTEST_SKIP() << "this build has no flashrom back end";
  }
};

TEST_P(FlashWriteExtentTest, TheWriteWalksTheRegionAndRewritesOnlyWhatDiffers) {
  const ExtentCase& c = GetParam();
  UpdateWorld world("corvane", Backend::Flashrom, Joined({"--chip", "SST25VF032B"}, c.newer));
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(c.optionString));

  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(world.Programmed()) << world.Events();
  Tally tally;
  ASSERT_TRUE(LastTally(world.Events(), &tally)) << world.Events();
  EXPECT_EQ(tally.blocks, c.walked);
  EXPECT_GE(tally.written, c.leastWritten);
  EXPECT_LE(tally.written, c.mostWritten);
  EXPECT_LE(tally.erased, tally.written);
  EXPECT_EQ(tally.erased, size_t{tally.erasedBlocks} * kSector);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FlashWriteExtentTest,
    ::testing::Values(
        // One block differs: a few sectors of it are rewritten, nothing else.
        ExtentCase{"OneBlockDiffers", kOneBlockNewer, std::nullopt, (kRegion - kBootBlock) / kSector, kSector,
                   4 * kSector},
        // The boot block written too: the walk covers the whole region.
        ExtentCase{"OneBlockDiffersAndTheBootBlockIsWritten", kOneBlockNewer, OptionString({kKeepDmi}),
                   kRegion / kSector, kSector, 4 * kSector},
        // A newer BIOS differs nearly everywhere outside the boot block: far more is written.
        ExtentCase{"ANewerBios", {}, std::nullopt, (kRegion - kBootBlock) / kSector, (kRegion - kBootBlock) / 2,
                   kRegion - kBootBlock}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel::e2e
