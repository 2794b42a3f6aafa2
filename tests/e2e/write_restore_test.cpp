// A write that changes the part and fails, through the real program on both back ends:
// the driver puts the ROM back (the whole chip on flashrom) and the run says so with
// 149; when putting it back fails too, every front end says the chip is damaged, names
// the backup and how to restore it, and the history records where the ROM differs. A
// ROM that is all kept boot block is refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "driver/flash_backend.h"
#include "flash/history_json.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

constexpr char kRestored[] = "The update failed. The previous BIOS was restored and verified.";
constexpr char kDamaged[] = "The BIOS chip now holds a damaged image. Do not restart or power off this computer.";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<UpdateRecord> History(const UpdateWorld& world) {
  return ParseHistory(testing::ReadTextFile(world.RootDir() + "/history.jsonl")).records;
}

// The part as the test sees it from outside: the ROM file, or the whole chip image.
std::vector<uint8_t> Part(const UpdateWorld& world) {
  return testing::ReadFileBytes(world.BackendInUse() == Backend::Flashrom ? world.ChipPath() : world.RomPath());
}

class WriteRestoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (GetParam() == Backend::Flashrom && !driver::FlashromBuiltIn()) GTEST_SKIP() << "no flashrom back end";
  }
  // A 1 MiB BIOS; on flashrom in the top of a 4 MiB SPI chip, so that bytes outside the
  // region are there to be kept.
  std::vector<std::string> Machine(std::vector<std::string> faults) const {
    if (GetParam() == Backend::Flashrom) {
      faults.insert(faults.begin(), {"--chip", "SST25VF032B"});
    }
    return faults;
  }
};

TEST_P(WriteRestoreTest, ACorruptedWriteIsPutBackAndTheRunSaysSo) {
  UpdateWorld world("corvane", GetParam(), Machine({"--set", "FAULTS.CORRUPT_WRITE=0x1234"}));
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const std::vector<uint8_t> partBefore = Part(world);

  const testing::ProcessResult result = world.RunSilent({"/REB"});
  EXPECT_EQ(result.exitStatus, 149) << Described(result);
  EXPECT_TRUE(Contains(result.standardError, kRestored)) << Described(result);
  EXPECT_TRUE(world.ProgramRequested());
  EXPECT_TRUE(Part(world) == partBefore) << "the part byte for byte as before the run";
  EXPECT_TRUE(Contains(world.Events(), " rom=restored ")) << world.Events();
  EXPECT_FALSE(world.RestartRequested("")) << world.Events();
  const std::vector<UpdateRecord> history = History(world);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].outcome, "restored");
  EXPECT_EQ(history[0].exitStatus, 149);
  EXPECT_FALSE(history[0].romDiffers);
}

// CORRUPT_RESTORE spoils the writing back: the damaged words, silent on standard error
// and on the terminal as its notice, the backup named; no restart offered or asked.
TEST_P(WriteRestoreTest, ARestoreThatFailsTooSaysTheChipIsDamagedInEveryFrontEnd) {
  for (const bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "terminal");
    UpdateWorld world("corvane", GetParam(),
                      Machine({"--set", "FAULTS.CORRUPT_WRITE=0x1234", "--set", "FAULTS.CORRUPT_RESTORE=0x2345"}));
    ASSERT_TRUE(world.Ready());
    ASSERT_TRUE(world.MakeProgram());
    UpdateWorld::Launch launch;
    if (silent) {
      launch.arguments = {"/SILENT", "/REB"};
    } else {
      launch.standardInput = "OK\nOK\nOK\nOK\n";
    }
    const testing::ProcessResult result = world.Run(launch);
    EXPECT_EQ(result.exitStatus, 149) << Described(result);
    const std::vector<UpdateRecord> history = History(world);
    ASSERT_EQ(history.size(), 1u);
    // The whole chip's backup where the chip is larger than the region.
    const std::string backup = GetParam() == Backend::Flashrom ? history[0].chipBackup : history[0].backup;
    ASSERT_FALSE(backup.empty());
    const std::string said = silent ? result.standardError : result.standardOutput;
    EXPECT_TRUE(Contains(said, std::string(kDamaged) + " The backup is " + backup + ": restore it with `zentrel --restore " +
                                   backup + "`, or see docs/recovery.md."))
        << Described(result);
    EXPECT_FALSE(Contains(result.standardOutput, "Would you like to reboot now ?")) << result.standardOutput;
    EXPECT_FALSE(world.RestartRequested("")) << world.Events();
    EXPECT_EQ(history[0].outcome, "damaged");
    ASSERT_TRUE(history[0].romDiffers);
    // Where the part differs from before: the one byte the restore stored wrong.
    const uint32_t regionStart = GetParam() == Backend::Flashrom ? 0x300000 : 0;
    EXPECT_EQ(history[0].romDiffers->first, regionStart + 0x2345);
    EXPECT_EQ(history[0].romDiffers->last, regionStart + 0x2345);
    std::vector<uint8_t> expected = world.OriginalRom();
    expected[0x2345] = static_cast<uint8_t>(~expected[0x2345]);
    EXPECT_TRUE(world.Rom() == expected);
  }
}

// A ROM of one block, its boot block kept: nothing can be written, and the run says so
// with 128 instead of an update that never was.
TEST_P(WriteRestoreTest, ARomThatIsAllKeptBootBlockIsRefused) {
  UpdateWorld world("corvane", GetParam(), Machine({"--blocks", "1", "--new-blocks", "1"}));
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(OptionString({option::kKeepDmi, option::kKeepBootBlock})));
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--check"}}) {
    const testing::ProcessResult result = world.RunSilent(extra);
    EXPECT_EQ(result.exitStatus, 128) << Described(result);
    EXPECT_TRUE(Contains(result.standardError, "Nothing can be written: the whole ROM is its boot block"))
        << Described(result);
  }
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
  for (const UpdateRecord& record : History(world)) EXPECT_EQ(record.outcome, "refused");
}

INSTANTIATE_TEST_SUITE_P(Backends, WriteRestoreTest, ::testing::Values(Backend::Emulated, Backend::Flashrom),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

// flashrom's fallback erase far outside a 1 MiB region of a 16 MiB chip when page
// programming is refused: the driver's read-back of the whole chip finds it; putting it
// back cannot program either, so the run says the chip is damaged and where.
TEST(FallbackEraseTest, OutsideTheRegionIsFoundAndTold) {
  ResetRunState();
  if (!driver::FlashromBuiltIn()) GTEST_SKIP() << "no flashrom back end";
  UpdateWorld world("corvane", Backend::Flashrom,
                    {"--chip", "W25Q128FV", "--set", "FLASH.PROGRAMMER=dummy:emulate=W25Q128FV,image=chip.bin,spi_blacklist=0x02"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const std::vector<uint8_t> outsideBefore = world.OutsideTheRegion();

  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, 149) << Described(result);
  EXPECT_TRUE(Contains(result.standardError, kDamaged)) << Described(result);
  const std::vector<UpdateRecord> history = History(world);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].outcome, "damaged");
  ASSERT_TRUE(history[0].romDiffers);
  EXPECT_FALSE(world.OutsideTheRegion() == outsideBefore) << "the fallback erase reached outside the region";
  // The region lies at the chip's top: damage before it is damage outside it.
  EXPECT_LT(history[0].romDiffers->first, 0x1000000u - 0x100000u);
}

}  // namespace
}  // namespace zentrel::e2e
