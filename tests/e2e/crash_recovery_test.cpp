// A run of the real program killed with SIGKILL while it programs, then a new run: the
// service record the dead process left running is recovered, the update completes, and
// the ROM file is the old or the new image at every moment, never a mixture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "killable_run.h"
#include "platform/device/service_database.h"
#include "platform/device/service_manager.h"
#include "platform/profile/private_profile.h"
#include "records/run_state.h"
#include "update_world.h"

namespace zentrel::e2e {
namespace {

using namespace std::chrono_literals;

// The run has reached the last request before programming: the programming request
// follows at once on the worker thread.
bool WaitUntilProgrammingStarts(const UpdateWorld& world) {
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (world.Events().find("request title=ZSBICheck") != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

std::vector<platform::ServiceRecord> Services(const UpdateWorld& world) {
  return platform::ParseServiceRecords(testing::ReadTextFile(world.RootDir() + "/services.ini"));
}

bool SetProgramMs(const UpdateWorld& world, const char* milliseconds) {
  return platform::WritePrivateProfileStringA("FAULTS", "PROGRAM_MS", milliseconds,
                                              world.MachineDir() + "/machine.ini");
}

// Keep the DMI data and the boot block, verify nothing: a run after a crash that came
// after the write flashes the same image again.
const std::string kKeepOnly = OptionString({0, 5});

// The ROM as a successful run leaves it on a Corvane machine with the default options:
// the new image with the machine's own DMI data and boot block.
::testing::AssertionResult HoldsUpdate(const UpdateWorld& world) {
  return RomHoldsUpdate(world, Inspect("corvane", world.RomPath(), false), {"dmiArea"}, true);
}

// The next run brings the driver up again and completes the update.
void ExpectRecovery(const UpdateWorld& world) {
  UpdateWorld::Launch launch;
  launch.arguments = {"/SILENT"};
  launch.environment["ZENTREL_DEBUG"] = "1";
  const testing::ProcessResult recovery = world.Run(launch);
  EXPECT_EQ(recovery.exitStatus, 0) << Described(recovery);
  for (const char* line : {"Init Driver\n", "Init Driver Done!\n", "Clean Service now.\n"}) {
    EXPECT_NE(recovery.standardError.find(line), std::string::npos) << line << recovery.standardError;
  }
  EXPECT_TRUE(world.Programmed()) << world.Events();
  EXPECT_TRUE(HoldsUpdate(world));
  const std::vector<platform::ServiceRecord> services = Services(world);
  EXPECT_TRUE(services.empty()) << platform::FormatServiceRecords(services);
}

class CrashRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_F(CrashRecoveryTest, AServiceLeftRunningByAKilledRunIsRecoveredAndTheUpdateCompletes) {
  UpdateWorld world("corvane", {"--program-ms", "5000"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(kKeepOnly));

  KillableRun run(world, {"/SILENT"});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(WaitUntilProgrammingStarts(world)) << world.Events();
  std::this_thread::sleep_for(1s);  // well inside the five seconds the request takes
  run.Kill();
  const int status = run.Wait();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;

  // Killed before the flash was written: the old ROM, and the service still running
  // for a process that is gone.
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
  const std::vector<platform::ServiceRecord> left = Services(world);
  ASSERT_EQ(left.size(), 1u) << platform::FormatServiceRecords(left);
  EXPECT_EQ(left[0].name, "flash");
  EXPECT_EQ(left[0].state, platform::SERVICE_RUNNING);
  EXPECT_EQ(left[0].processId, run.Pid());

  ASSERT_TRUE(SetProgramMs(world, "0"));
  ExpectRecovery(world);
}

// Wherever the kill lands (before the request, while it waits, as the ROM file is
// replaced, after it), the ROM file is whole: the old image or the update. The request
// waits 300 ms and then replaces the file, so the moments around 300 ms land on that.
TEST_F(CrashRecoveryTest, KilledAtAnyMomentTheRomIsTheOldOrTheNewImage) {
  for (const auto delay : {0ms, 200ms, 300ms, 310ms, 330ms, 800ms}) {
    SCOPED_TRACE(std::to_string(delay.count()) + " ms after the last request before programming");
    UpdateWorld world("corvane", {"--program-ms", "300"});
    ASSERT_TRUE(world.Ready());
    ASSERT_TRUE(world.MakeProgram(kKeepOnly));

    KillableRun run(world, {"/SILENT"});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(WaitUntilProgrammingStarts(world)) << world.Events();
    std::this_thread::sleep_for(delay);
    run.Kill();
    run.Wait();

    EXPECT_TRUE(world.RomUnchanged() || HoldsUpdate(world));
    ExpectRecovery(world);
  }
}

}  // namespace
}  // namespace zentrel::e2e
