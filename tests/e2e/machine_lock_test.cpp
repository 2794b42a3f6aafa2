// Two runs of the real program with system roots of their own (so that the instance
// lock does not keep them apart) programming one machine at once: the driver's lock on
// the machine lets the first program it whole. On the ROM file the second's programming
// request fails meanwhile, and it ends with 149; a chip of the dummy programmer, whose
// contents are torn while it is written, is not even read meanwhile: the second's
// driver waits for the first's write to end and reads what it left, an image no newer
// than its own (145), or, waiting too long, ends with 152 saying the chip is being
// programmed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "records/run_state.h"
#include "driver/flash_backend.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

// The first run holds the machine through a programming this long, far longer than the
// second takes to reach its own programming request.
constexpr char kProgramMs[] = "5000";

class MachineLockTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (GetParam() == Backend::Flashrom && !driver::FlashromBuiltIn()) {
      GTEST_SKIP() << "this build has no flashrom back end";
    }
  }
};

TEST_P(MachineLockTest, ASecondProgramMeanwhileEndsWith149AndTheRomIsTheFirstsWhole) {
  UpdateWorld world("corvane", GetParam(), {"--program-ms", kProgramMs});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  const std::string lockPath = GetParam() == Backend::Flashrom ? world.ChipPath() : world.MachineDir();

  auto first = std::async(std::launch::async, [&] { return world.RunSilent(); });
  // Wait (bounded) until the first run holds the machine for its programming.
  const bool held = WaitUntilProgramming(lockPath, std::chrono::seconds(10));
  ASSERT_TRUE(held) << "the first run never locked " << lockPath;

  const std::string otherRoot = world.RootDir() + "-second";
  std::filesystem::create_directories(otherRoot);
  UpdateWorld::Launch second;
  second.arguments = {"/SILENT"};
  second.environment["ZENTREL_SYSTEM_ROOT"] = otherRoot;
  const testing::ProcessResult refused = world.Run(second);
  const testing::ProcessResult done = first.get();

  EXPECT_EQ(done.exitStatus, 0) << Described(done);
  const std::string events = world.Events();
  if (GetParam() == Backend::Emulated) {
    EXPECT_EQ(refused.exitStatus, 149) << Described(refused);
    EXPECT_NE(events.find("request title=Program Flash ROM error=170"), std::string::npos) << events;
    EXPECT_NE(events.find(" busy=1 error="), std::string::npos) << events;
  } else if (refused.exitStatus == 145) {
    EXPECT_NE(refused.standardError.find("the image is not newer than the BIOS"), std::string::npos)
        << refused.standardError;
  } else {
    EXPECT_EQ(refused.exitStatus, 152) << Described(refused);
    EXPECT_NE(refused.standardError.find("is being programmed by another process"), std::string::npos)
        << refused.standardError;
  }
  // The first run's update, whole, and nothing of the second.
  EXPECT_TRUE(RomHoldsUpdate(world, Inspect("corvane", world.RomPath(), false), {"dmiArea"}, true));
}

INSTANTIATE_TEST_SUITE_P(Backends, MachineLockTest, ::testing::Values(Backend::Emulated, Backend::Flashrom),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
}  // namespace zentrel::e2e
