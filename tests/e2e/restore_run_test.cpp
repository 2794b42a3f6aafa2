// zentrel --restore through the real program on both back ends: a part filled with
// erased bytes is put back from the newest backup of this machine's chip (the whole
// chip where the region is smaller), with no parse of what it holds; a backup of
// another chip, or of another model on the same chip, is refused unless
// --restore-anyway and passed over when none is named (a chip that no longer parses is
// matched by the chip alone, said in one line); a spoiled digest is refused; --check
// says what it would do and writes nothing; the terminal asks first.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "driver/flash_backend.h"
#include "flash/history_json.h"
#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<UpdateRecord> History(const UpdateWorld& world) {
  return ParseHistory(testing::ReadTextFile(world.RootDir() + "/history.jsonl")).records;
}

// The part as the test sees it from outside: the ROM file, or the whole chip image.
std::string PartPath(const UpdateWorld& world) {
  return world.BackendInUse() == Backend::Flashrom ? world.ChipPath() : world.MachineDir() + "/rom.bin";
}
std::vector<uint8_t> Part(const UpdateWorld& world) { return testing::ReadFileBytes(PartPath(world)); }

bool Erase(const UpdateWorld& world) {
  const std::vector<uint8_t> part = Part(world);
  return testing::WriteTextFile(PartPath(world), std::string(part.size(), '\xFF'));
}

class RestoreRunTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (GetParam() == Backend::Flashrom && !driver::FlashromBuiltIn()) GTEST_SKIP() << "no flashrom back end";
  }
  // A 1 MiB BIOS; on flashrom in a 4 MiB SPI chip. One update makes the backups.
  ::testing::AssertionResult UpdatedOnce(UpdateWorld& world) {
    if (::testing::AssertionResult ready = world.Ready(); !ready) return ready;
    if (::testing::AssertionResult made = world.MakeProgram(); !made) return made;
    partBefore = Part(world);
    const testing::ProcessResult result = world.RunSilent();
    if (result.exitStatus != 0) return ::testing::AssertionFailure() << Described(result);
    return ::testing::AssertionSuccess();
  }
  std::vector<std::string> Chip() const {
    return GetParam() == Backend::Flashrom ? std::vector<std::string>{"--chip", "SST25VF032B"}
                                           : std::vector<std::string>{};
  }
  std::vector<uint8_t> partBefore;
};

TEST_P(RestoreRunTest, AnErasedPartIsPutBackFromTheNewestBackupOfItsChip) {
  UpdateWorld world("corvane", GetParam(), Chip());
  ASSERT_TRUE(UpdatedOnce(world));
  ASSERT_TRUE(Erase(world));
  // Nothing on the part parses now: an update ends at the ROM's description.
  EXPECT_NE(world.RunSilent().exitStatus, 0);

  const testing::ProcessResult result = world.RunSilent({"--restore"});
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(Contains(result.standardError, "was restored and verified.")) << Described(result);
  EXPECT_TRUE(Part(world) == partBefore) << "the part as before the update, byte for byte";
  const std::vector<UpdateRecord> history = History(world);
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back().run, "restore");
  EXPECT_EQ(history.back().outcome, "restored");
  const std::string kept = GetParam() == Backend::Flashrom ? "-chip.bin" : "V1.20.bin";
  EXPECT_TRUE(Contains(history.back().backup, kept)) << history.back().backup;
}

TEST_P(RestoreRunTest, ACheckSaysWhatItWouldDoAndWritesNothing) {
  UpdateWorld world("corvane", GetParam(), Chip());
  ASSERT_TRUE(UpdatedOnce(world));
  ASSERT_TRUE(Erase(world));
  const std::vector<uint8_t> erased = Part(world);
  const std::string backup = History(world).back().backup;
  // The file after --restore is its own even when it begins with "/"; = works alike.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--check", "--restore", backup}, std::vector<std::string>{"--check", "--restore=" + backup}}) {
    const testing::ProcessResult result = world.Run({arguments});
    EXPECT_EQ(result.exitStatus, 0) << Described(result);
    EXPECT_TRUE(Contains(result.standardOutput, "Would restore " + backup + " (1048576 bytes, SHA-256 "))
        << Described(result);
    EXPECT_TRUE(Part(world) == erased);
  }
}

TEST_P(RestoreRunTest, TheTerminalAsksFirstAndCancelWritesNothing) {
  UpdateWorld world("corvane", GetParam(), Chip());
  ASSERT_TRUE(UpdatedOnce(world));
  ASSERT_TRUE(Erase(world));
  const std::vector<uint8_t> erased = Part(world);
  UpdateWorld::Launch launch;
  launch.arguments = {"--restore"};
  launch.standardInput = "Cancel\n";
  testing::ProcessResult result = world.Run(launch);
  EXPECT_TRUE(Contains(result.standardOutput, "Write the backup ")) << Described(result);
  EXPECT_TRUE(Part(world) == erased);
  EXPECT_EQ(History(world).back().outcome, "declined");

  launch.standardInput = "OK\nOK\n";
  result = world.Run(launch);
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(Part(world) == partBefore);
}

TEST_P(RestoreRunTest, ABackupThatDoesNotMatchItsDigestIsRefused) {
  UpdateWorld world("corvane", GetParam(), Chip());
  ASSERT_TRUE(UpdatedOnce(world));
  const std::string backup = History(world).back().backup;
  std::vector<uint8_t> bytes = testing::ReadFileBytes(backup);
  bytes[0x100] ^= 0x01;
  ASSERT_TRUE(testing::WriteTextFile(backup, std::string(bytes.begin(), bytes.end())));
  ASSERT_TRUE(Erase(world));
  const std::vector<uint8_t> erased = Part(world);
  const testing::ProcessResult result = world.RunSilent({"--restore", backup});
  EXPECT_EQ(result.exitStatus, 128) << Described(result);
  EXPECT_TRUE(Contains(result.standardError, "does not match its digest")) << Described(result);
  EXPECT_TRUE(Part(world) == erased);
  EXPECT_EQ(History(world).back().outcome, "refused");
}

// Backup names begin with the second they were made in: a backup made after this is
// newer by its name too.
void WaitForTheNextSecond() {
  const std::time_t start = std::time(nullptr);
  while (std::time(nullptr) == start) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The backups of another notebook of the same chip but another model, put beside this
// machine's own (newer than them): its metadata names the same chip, so only the model
// ID tells them apart.
::testing::AssertionResult BesideOwnBackups(const UpdateWorld& other, const UpdateWorld& world,
                                            std::vector<std::string>* copied) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(other.RootDir() + "/backups", error)) {
    const std::string to = world.RootDir() + "/backups/" + entry.path().filename().string();
    std::filesystem::copy_file(entry.path(), to, error);
    if (error) return ::testing::AssertionFailure() << "cannot copy " << entry.path() << ": " << error.message();
    if (entry.path().extension() == ".bin") copied->push_back(to);
  }
  if (copied->empty()) return ::testing::AssertionFailure() << "the other machine made no backup";
  return ::testing::AssertionSuccess();
}

TEST_P(RestoreRunTest, ABackupOfAnotherModelOnTheSameChipIsNotThisMachines) {
  UpdateWorld world("corvane", GetParam(), Chip());
  ASSERT_TRUE(UpdatedOnce(world));
  const std::vector<UpdateRecord> own = History(world);
  const std::string ownBackup = own.back().chipBackup.empty() ? own.back().backup : own.back().chipBackup;
  std::vector<std::string> args = Chip();
  for (const char* a : {"--model", "XY"}) args.push_back(a);
  UpdateWorld other("corvane", GetParam(), args);
  ASSERT_TRUE(other.Ready());
  ASSERT_TRUE(other.MakeProgram());
  WaitForTheNextSecond();
  ASSERT_EQ(other.RunSilent().exitStatus, 0);
  std::vector<std::string> foreign;
  ASSERT_TRUE(BesideOwnBackups(other, world, &foreign));
  const std::string foreignRegion =
      world.RootDir() + "/backups/" + std::filesystem::path(History(other).back().backup).filename().string();

  // Without a file: the newest backup of this machine (the chip holds the update, model
  // ZT), past the other model's newer ones.
  testing::ProcessResult result = world.RunSilent({"--restore"});
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_EQ(History(world).back().backup, ownBackup);
  EXPECT_TRUE(Part(world) == partBefore);
  EXPECT_FALSE(Contains(result.standardError, "could not be checked")) << Described(result);

  // Named: refused with both model IDs, and written only with --restore-anyway.
  result = world.RunSilent({"--restore", foreignRegion});
  EXPECT_EQ(result.exitStatus, 128) << Described(result);
  EXPECT_TRUE(Contains(result.standardError, "was made of another machine (model ID XY, corvane; this machine's chip "
                                             "holds model ID ZT read as corvane)"))
      << Described(result);
  EXPECT_TRUE(Part(world) == partBefore);
  result = world.RunSilent({"--restore-anyway", "--restore", foreignRegion});
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(Contains(result.standardError, "warning: the backup " + foreignRegion)) << Described(result);
  EXPECT_TRUE(world.Rom() == testing::ReadFileBytes(foreignRegion));
  // The chip holds model XY now: this machine's own backup is the other model's to it.
  ASSERT_EQ(world.RunSilent({"--restore-anyway", "--restore", ownBackup}).exitStatus, 0);
  ASSERT_TRUE(Part(world) == partBefore);

  // With only the other model's backups, none is this machine's.
  for (const auto& entry : std::filesystem::directory_iterator(world.RootDir() + "/backups")) {
    const std::string name = entry.path().string();
    if (std::find_if(foreign.begin(), foreign.end(), [&](const std::string& f) { return name.rfind(f, 0) == 0; }) ==
        foreign.end())
      std::filesystem::remove(entry.path());
  }
  result = world.RunSilent({"--restore"});
  EXPECT_EQ(result.exitStatus, 131) << Described(result);
  EXPECT_TRUE(Contains(result.standardError, "is of this machine (its chip, and the model it holds)"))
      << Described(result);
}

// A chip that no longer parses has no model ID to read: the chip alone decides, and
// the run says the model could not be checked.
TEST_P(RestoreRunTest, OnAChipThatDoesNotParseTheChipAloneDecidesAndTheRunSaysSo) {
  UpdateWorld world("corvane", GetParam(), Chip());
  ASSERT_TRUE(UpdatedOnce(world));
  std::vector<std::string> args = Chip();
  for (const char* a : {"--model", "XY"}) args.push_back(a);
  UpdateWorld other("corvane", GetParam(), args);
  ASSERT_TRUE(other.Ready());
  ASSERT_TRUE(other.MakeProgram());
  WaitForTheNextSecond();
  ASSERT_EQ(other.RunSilent().exitStatus, 0);
  std::vector<std::string> foreign;
  ASSERT_TRUE(BesideOwnBackups(other, world, &foreign));
  ASSERT_TRUE(Erase(world));

  const testing::ProcessResult result = world.RunSilent({"--restore"});
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(Contains(result.standardError, "this machine's model ID could not be checked")) << Described(result);
  // The newest backup of the chip: the other model's, which the chip cannot tell apart.
  const std::string taken = History(world).back().backup;
  EXPECT_NE(std::find(foreign.begin(), foreign.end(), taken), foreign.end()) << taken;
}

// The same in each layout: the model ID the chip holds, as its layout finds it, picks
// this machine's backups out of another model's.
TEST(RestoreModelTest, EachLayoutTellsAnotherModelApart) {
  struct Case {
    const char* layout;
    const char* otherModel;
    const char* refusal;
  };
  const Case cases[] = {
      {"award", "XY", "another machine (model ID XY, award; this machine's chip holds model ID AW read as award)"},
      {"phoenix", "XYZ", "another machine (model ID XYZ, phoenix; this machine's chip holds model ID PHX read as "
                         "phoenix)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    ResetRunState();
    UpdateWorld world(c.layout);
    ASSERT_TRUE(world.Ready());
    ASSERT_TRUE(world.MakeProgram());
    ASSERT_EQ(world.RunSilent().exitStatus, 0);
    const std::string ownBackup = History(world).back().backup;
    UpdateWorld other(c.layout, {"--model", c.otherModel});
    ASSERT_TRUE(other.Ready());
    ASSERT_TRUE(other.MakeProgram());
    WaitForTheNextSecond();
    ASSERT_EQ(other.RunSilent().exitStatus, 0);
    std::vector<std::string> foreign;
    ASSERT_TRUE(BesideOwnBackups(other, world, &foreign));

    testing::ProcessResult result = world.RunSilent({"--restore"});
    EXPECT_EQ(result.exitStatus, 0) << Described(result);
    EXPECT_EQ(History(world).back().backup, ownBackup);
    result = world.RunSilent({"--restore", foreign.front()});
    EXPECT_EQ(result.exitStatus, 128) << Described(result);
    EXPECT_TRUE(Contains(result.standardError, c.refusal)) << Described(result);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, RestoreRunTest, ::testing::Values(Backend::Emulated, Backend::Flashrom),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

// A backup of another chip (a 1 MiB chip's, for a 1 MiB region in a 4 MiB chip): refused
// unless --restore-anyway, which writes it after a warning.
TEST(RestoreOtherMachineTest, IsRefusedUnlessAnyway) {
  ResetRunState();
  if (!driver::FlashromBuiltIn()) GTEST_SKIP() << "no flashrom back end";
  UpdateWorld other("corvane", Backend::Flashrom);
  ASSERT_TRUE(other.Ready());
  ASSERT_TRUE(other.MakeProgram());
  ASSERT_EQ(other.RunSilent().exitStatus, 0);
  const std::string foreign = History(other).back().backup;
  ASSERT_FALSE(foreign.empty());

  UpdateWorld world("corvane", Backend::Flashrom, {"--chip", "SST25VF032B"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const std::vector<uint8_t> chipBefore = testing::ReadFileBytes(world.ChipPath());
  testing::ProcessResult result = world.RunSilent({"--restore", foreign});
  EXPECT_EQ(result.exitStatus, 128) << Described(result);
  EXPECT_TRUE(Contains(result.standardError, "was made of another machine or chip")) << Described(result);
  EXPECT_TRUE(testing::ReadFileBytes(world.ChipPath()) == chipBefore);

  result = world.RunSilent({"--restore-anyway", "--restore", foreign});
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(Contains(result.standardError, "warning: the backup " + foreign)) << Described(result);
  EXPECT_TRUE(world.Rom() == testing::ReadFileBytes(foreign));
}

// flashrom's fallback erase outside the region leaves the chip damaged; the next run
// says what it found and the way back; once the programmer writes again, --restore puts
// the whole chip back from its backup.
TEST(RestoreAfterFallbackEraseTest, TheWholeChipIsPutBack) {
  ResetRunState();
  if (!driver::FlashromBuiltIn()) GTEST_SKIP() << "no flashrom back end";
  const std::string programmer = "FLASH.PROGRAMMER=dummy:emulate=W25Q128FV,image=chip.bin";
  UpdateWorld world("corvane", Backend::Flashrom, {"--chip", "W25Q128FV", "--set", programmer + ",spi_blacklist=0x02"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const std::vector<uint8_t> chipBefore = testing::ReadFileBytes(world.ChipPath());
  ASSERT_EQ(world.RunSilent().exitStatus, 149);
  ASSERT_FALSE(testing::ReadFileBytes(world.ChipPath()) == chipBefore);
  const std::string chipBackup = History(world).back().chipBackup;
  ASSERT_FALSE(chipBackup.empty());
  EXPECT_TRUE(testing::ReadFileBytes(chipBackup) == chipBefore);

  // The next run finds no BIOS on the chip: it says so, and names the backup and the way back.
  const testing::ProcessResult next = world.RunSilent();
  EXPECT_EQ(next.exitStatus, 152) << Described(next);
  EXPECT_TRUE(Contains(next.standardError, "The BIOS chip could not be described or read as a BIOS. The last update, at "))
      << Described(next);
  EXPECT_TRUE(Contains(next.standardError, "ended damaged; its backup is " + chipBackup +
                                               ": restore it with `zentrel --restore " + chipBackup + "`"))
      << Described(next);

  // The programmer repaired: the same machine without the refused command.
  std::string ini = testing::ReadTextFile(world.MachineDir() + "/machine.ini");
  const size_t fault = ini.find(",spi_blacklist=0x02");
  ASSERT_NE(fault, std::string::npos);
  ini.erase(fault, std::string(",spi_blacklist=0x02").size());
  ASSERT_TRUE(testing::WriteTextFile(world.MachineDir() + "/machine.ini", ini));
  const testing::ProcessResult result = world.RunSilent({"--restore", chipBackup});
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(testing::ReadFileBytes(world.ChipPath()) == chipBefore);
}

}  // namespace
}  // namespace zentrel::e2e
