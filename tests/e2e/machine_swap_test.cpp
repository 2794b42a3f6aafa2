// The machine folder (or a dummy chip's image) swapped while a silent update of the
// real program holds the machine in its programming window: renamed away and replaced
// by a link to another machine, or by that other machine's folder itself. The driver
// works through what it opened at its start, so the run ends with 149 and says that
// the machine folder changed; neither the machine it opened nor the other one is
// written. On the ROM file and on a chip of flashrom's dummy programmer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "records/run_state.h"
#include "driver/flash_backend.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;

// The run holds the machine through a programming window this long; the swap is made
// as soon as the window is seen open.
constexpr char kProgramMs[] = "3000";

enum class Swap {
  FolderForLink,    // the folder renamed away, a link to the other machine at its name
  FolderForFolder,  // the folder renamed away, the other machine's folder moved to its name
  ChipForLink,      // the chip image renamed away, a link to the other machine's chip at its name
};

struct SwapCase {
  const char* name;
  Backend backend;
  Swap swap;
};

const SwapCase kCases[] = {
    {"EmulatedFolderForLink", Backend::Emulated, Swap::FolderForLink},
    {"EmulatedFolderForFolder", Backend::Emulated, Swap::FolderForFolder},
    {"FlashromFolderForLink", Backend::Flashrom, Swap::FolderForLink},
    {"FlashromFolderForFolder", Backend::Flashrom, Swap::FolderForFolder},
    {"FlashromChipForLink", Backend::Flashrom, Swap::ChipForLink},
};

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The file that is the machine's part: the ROM file, or the dummy chip's image.
std::string PartName(Backend backend) { return backend == Backend::Flashrom ? "chip.bin" : "rom.bin"; }

class MachineSwapTest : public ::testing::TestWithParam<SwapCase> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (GetParam().backend == Backend::Flashrom && !driver::FlashromBuiltIn()) {
      GTEST_SKIP() << "this build has no flashrom back end";
    }
  }
};

TEST_P(MachineSwapTest, EndsWith149AndWritesNeitherMachine) {
  const SwapCase& swap = GetParam();
  UpdateWorld world("corvane", swap.backend, {"--program-ms", kProgramMs});
  // Another notebook of the same model, its own data areas.
  UpdateWorld other("corvane", swap.backend, {"--area-fill", "0x5A"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(other.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const std::string part = PartName(swap.backend);
  const std::string firstBefore = FileBytes(world.MachineDir() + "/" + part);
  const std::string otherBefore = FileBytes(other.MachineDir() + "/" + part);
  ASSERT_NE(firstBefore, otherBefore);

  auto run = std::async(std::launch::async, [&] { return world.RunSilent(); });
  const std::string lockPath = swap.backend == Backend::Flashrom ? world.ChipPath() : world.MachineDir();
  const bool held = WaitUntilProgramming(lockPath, std::chrono::seconds(60));
  // Where each machine's part lies after the swap.
  const std::string moved = world.MachineDir() + ".first";
  std::string firstPart = moved + "/" + part;
  std::string otherPart = other.MachineDir() + "/" + part;
  std::error_code error;
  if (held) {
    switch (swap.swap) {
      case Swap::FolderForLink:
        fs::rename(world.MachineDir(), moved, error);
        if (!error) fs::create_directory_symlink(other.MachineDir(), world.MachineDir(), error);
        break;
      case Swap::FolderForFolder:
        fs::rename(world.MachineDir(), moved, error);
        if (!error) fs::rename(other.MachineDir(), world.MachineDir(), error);
        otherPart = world.MachineDir() + "/" + part;
        break;
      case Swap::ChipForLink:
        firstPart = world.ChipPath() + ".first";
        fs::rename(world.ChipPath(), firstPart, error);
        if (!error) fs::create_symlink(other.ChipPath(), world.ChipPath(), error);
        break;
    }
  }
  const testing::ProcessResult result = run.get();
  ASSERT_TRUE(held) << "the run never held " << lockPath << "\n" << Described(result);
  ASSERT_FALSE(error) << error.message();

  EXPECT_EQ(result.exitStatus, 149) << Described(result);
  EXPECT_NE((result.standardOutput + result.standardError).find("the machine folder changed during the update"),
            std::string::npos)
      << result.standardOutput << result.standardError;
  EXPECT_TRUE(FileBytes(otherPart) == otherBefore) << "the other machine was written";
  EXPECT_TRUE(FileBytes(firstPart) == firstBefore) << "the machine first opened was written";
  const std::string firstEvents = FileBytes((swap.swap == Swap::ChipForLink ? world.MachineDir() : moved) +
                                            "/events.log");
  EXPECT_NE(firstEvents.find(" refused=folder-changed"), std::string::npos) << firstEvents;
  EXPECT_EQ(firstEvents.find(" written=1 module="), std::string::npos) << firstEvents;
}

INSTANTIATE_TEST_SUITE_P(Swaps, MachineSwapTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A machine folder that is a link when the run starts: the driver does not start on it.
class MachineLinkedAtStartTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (GetParam() == Backend::Flashrom && !driver::FlashromBuiltIn()) {
      GTEST_SKIP() << "this build has no flashrom back end";
    }
  }
};

TEST_P(MachineLinkedAtStartTest, EndsWith152AndSaysWhy) {
  UpdateWorld world("corvane", GetParam());
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const std::string part = PartName(GetParam());
  const std::string real = world.MachineDir() + ".real";
  fs::rename(world.MachineDir(), real);
  fs::create_directory_symlink(real, world.MachineDir());
  const std::string before = FileBytes(real + "/" + part);
  const testing::ProcessResult result = world.RunSilent();
  EXPECT_EQ(result.exitStatus, 152) << Described(result);
  EXPECT_NE(result.standardError.find("is a symbolic link, which is not followed"), std::string::npos)
      << result.standardError;
  EXPECT_TRUE(FileBytes(real + "/" + part) == before);
}

INSTANTIATE_TEST_SUITE_P(Backends, MachineLinkedAtStartTest, ::testing::Values(Backend::Emulated, Backend::Flashrom),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
}  // namespace zentrel::e2e
