// Many runs of the real program on one machine, each with a system root of its own (so
// that the instance lock does not keep them apart), started at the same moment, over
// many trials: whatever the order of their reads and writes, at most one writes from
// the ROM they all read, every other one ends with a status and a reason; and racing an
// older program against a newer one never leaves the machine downgraded. On the ROM
// file and on a chip of flashrom's dummy programmer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "records/run_state.h"
#include "driver/flash_backend.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// The release date checked: a run that reads the ROM after another wrote the same
// image finds nothing newer to write, so at most one run can write at all.
std::string DateCheckedOptions() {
  return OptionString({option::kKeepDmi, option::kKeepBootBlock, option::kVerifyReleaseDate, option::kVerifyModelId,
                       option::kVerifySize});
}

// One machine and the programs raced on it; the machine's part is put back before
// each trial.
class Race {
 public:
  Race(UpdateWorld& world) : world_(world) {
    partPath_ = world.BackendInUse() == Backend::Flashrom ? world.ChipPath() : world.MachineDir() + "/rom.bin";
    original_ = FileBytes(partPath_);
  }

  // Starts every program at once, each with a fresh system root; their results in order.
  std::vector<testing::ProcessResult> Run(const std::vector<std::string>& programs) {
    testing::WriteTextFile(partPath_, original_);
    fs::remove(world_.MachineDir() + "/events.log");
    std::vector<testing::ProcessResult> results(programs.size());
    std::latch ready(static_cast<std::ptrdiff_t>(programs.size()));
    std::vector<std::thread> starts;
    for (size_t i = 0; i < programs.size(); ++i) {
      const std::string root = world_.RootDir() + "-" + std::to_string(trial_) + "-" + std::to_string(i);
      fs::create_directories(root);
      starts.emplace_back([&, i, root] {
        UpdateWorld::Launch launch;
        launch.arguments = {"/SILENT"};
        launch.environment["ZENTREL_SYSTEM_ROOT"] = root;
        const testing::ProcessOptions options = world_.OptionsFor(launch);
        ready.arrive_and_wait();
        results[i] = testing::RunProcess(programs[i], options);
      });
    }
    for (std::thread& start : starts) start.join();
    ++trial_;
    return results;
  }

 private:
  UpdateWorld& world_;
  std::string partPath_;
  std::string original_;
  int trial_ = 0;
};

// Every run that did not write ended either refused by the release-date test (145: it
// read the ROM after another run's write), or refused by the driver (149), or found a
// chip being written when it came to read it (152), saying why.
constexpr int kDateRefused = 145;
constexpr int kProgrammingFailed = 149;
constexpr int kChipUnreadable = 152;

void ExpectLosersSayWhy(const std::vector<testing::ProcessResult>& results, int* romChangedRefusals) {
  for (const testing::ProcessResult& result : results) {
    ASSERT_TRUE(result.exited) << Described(result) << result.error << result.standardError;
    if (result.exitStatus == 0 || result.exitStatus == kDateRefused) continue;
    EXPECT_TRUE(result.exitStatus == kProgrammingFailed || result.exitStatus == kChipUnreadable)
        << Described(result);
    const std::string said = result.standardOutput + result.standardError;
    const bool romChanged = said.find("the ROM changed since it was read") != std::string::npos;
    const bool busy = said.find("is being programmed by another process") != std::string::npos;
    EXPECT_TRUE(romChanged || busy) << Described(result);
    *romChangedRefusals += romChanged ? 1 : 0;
  }
}

struct RaceCase {
  const char* name;
  Backend backend;
  int roots;
  int trials;
};

const RaceCase kRootCases[] = {
    {"TwoRootsEmulated", Backend::Emulated, 2, 12},
    {"ThirtyRootsEmulated", Backend::Emulated, 30, 3},
    {"TwoRootsFlashrom", Backend::Flashrom, 2, 6},
    {"TenRootsFlashrom", Backend::Flashrom, 10, 2},
};

class MachineRaceTest : public ::testing::TestWithParam<RaceCase> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (GetParam().backend == Backend::Flashrom && !driver::FlashromBuiltIn()) {
      GTEST_SKIP() << "this build has no flashrom back end";
    }
  }
};

TEST_P(MachineRaceTest, AtMostOneRootWritesAndTheOthersSayWhy) {
  const RaceCase& race = GetParam();
  UpdateWorld world("corvane", race.backend);
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(DateCheckedOptions()));
  Race machine(world);
  const std::vector<std::string> programs(static_cast<size_t>(race.roots), world.ProgramPath());
  int mostWrites = 0;
  int refusals = 0;
  for (int trial = 0; trial < race.trials; ++trial) {
    const std::vector<testing::ProcessResult> results = machine.Run(programs);
    const int writes = Count(world.Events(), " written=1 module=");
    mostWrites = std::max(mostWrites, writes);
    EXPECT_LE(writes, 1) << "trial " << trial << "\n" << world.Events();
    int succeeded = 0;
    for (const testing::ProcessResult& result : results) succeeded += result.exitStatus == 0 ? 1 : 0;
    EXPECT_EQ(succeeded, writes) << "trial " << trial;
    ExpectLosersSayWhy(results, &refusals);
    // The one write is the whole update of the ROM they all read.
    if (writes == 1) {
      EXPECT_TRUE(RomHoldsUpdate(world, Inspect("corvane", world.RomPath(), false), {"dmiArea"}, true));
    }
  }
  RecordProperty("most_writes_in_a_trial", mostWrites);
  RecordProperty("refused_as_rom_changed", refusals);
}

INSTANTIATE_TEST_SUITE_P(Roots, MachineRaceTest, ::testing::ValuesIn(kRootCases),
                         [](const auto& info) { return std::string(info.param.name); });

// V1.21 and V1.22 raced, the ROM at V1.20: whoever writes, a V1.22 that was written is
// what the machine ends with.
class DowngradeRaceTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (GetParam() == Backend::Flashrom && !driver::FlashromBuiltIn()) {
      GTEST_SKIP() << "this build has no flashrom back end";
    }
  }
};

TEST_P(DowngradeRaceTest, TheMachineNeverEndsOlderThanAWrittenV122) {
  UpdateWorld world("corvane", GetParam());
  // A later machine of the same model supplies the V1.22 image.
  UpdateWorld later("corvane", Backend::Emulated, {"--new-version", "V1.22", "--new-date", "03/16/11"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(later.Ready());
  ASSERT_EQ(Inspect("corvane", world.NewImagePath(), false).Field("version"), "\"V1.21\"");
  ASSERT_EQ(Inspect("corvane", later.NewImagePath(), false).Field("version"), "\"V1.22\"");
  ASSERT_TRUE(world.MakeProgram(DateCheckedOptions(), "update121"));
  const std::string older = world.ProgramPath();
  ASSERT_TRUE(world.MakeProgram(DateCheckedOptions(), "update122", later.NewImagePath()));
  const std::string newer = world.ProgramPath();

  Race machine(world);
  const int trials = GetParam() == Backend::Flashrom ? 6 : 16;
  int newerWrote = 0;
  for (int trial = 0; trial < trials; ++trial) {
    // Either may be started first: both orders are raced.
    const bool olderFirst = trial % 2 == 0;
    const std::vector<testing::ProcessResult> results =
        machine.Run(olderFirst ? std::vector<std::string>{older, newer} : std::vector<std::string>{newer, older});
    const testing::ProcessResult& newerResult = results[olderFirst ? 1 : 0];
    ASSERT_TRUE(newerResult.exited) << Described(newerResult);
    const std::string version = Inspect("corvane", world.RomPath(), false).Field("version");
    if (newerResult.exitStatus == 0) {
      ++newerWrote;
      EXPECT_EQ(version, "\"V1.22\"") << "trial " << trial << " ended downgraded\n" << world.Events();
    } else {
      EXPECT_NE(version, "\"V1.22\"") << "trial " << trial;
    }
    int refusals = 0;
    ExpectLosersSayWhy(results, &refusals);
  }
  RecordProperty("newer_wrote", newerWrote);
}

INSTANTIATE_TEST_SUITE_P(Backends, DowngradeRaceTest, ::testing::Values(Backend::Emulated, Backend::Flashrom),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
}  // namespace zentrel::e2e
