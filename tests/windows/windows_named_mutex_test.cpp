// One instance at a time, through the system's named mutex "Zentrel": a holder in
// another process turns a second run away with 128 before it touches the machine, and
// a holder that is killed gives it up.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/win32api/named_mutex.h"
#include "update_world.h"

#include <windows.h>

namespace zentrel {
namespace {

using namespace std::chrono_literals;

bool MutexExists() {
  HANDLE mutex = ::OpenMutexA(SYNCHRONIZE, FALSE, "Zentrel");
  if (mutex == nullptr) return false;
  ::CloseHandle(mutex);
  return true;
}

// Waits until a running update program has made the mutex (a hang guard, not a pace).
bool WaitForMutex() {
  for (auto waited = 0ms; waited < 30s; waited += 20ms) {
    if (MutexExists()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(WindowsNamedMutexTest, AHolderElsewhereTurnsASecondRunAway) {
  e2e::UpdateWorld world("award");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "update.exe"));
  {
    platform::NamedMutex held;
    ASSERT_TRUE(held.Create("Zentrel"));
    ASSERT_TRUE(held.TryLock());
    EXPECT_TRUE(MutexExists());
    const testing::ProcessResult turnedAway = world.RunSilent();
    EXPECT_EQ(turnedAway.exitStatus, 128) << turnedAway.standardOutput << turnedAway.standardError;
    EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  }
  EXPECT_FALSE(MutexExists()) << "the mutex outlived its only holder";
  const testing::ProcessResult alone = world.RunSilent();
  EXPECT_EQ(alone.exitStatus, 0) << alone.standardOutput << alone.standardError;
  EXPECT_TRUE(world.Programmed()) << world.Events();
}

TEST(WindowsNamedMutexTest, TwoRunsAtOnceProgramOnce) {
  // The first run takes its time programming, so that the second comes while it runs.
  e2e::UpdateWorld world("corvane", {"--set", "FAULTS.PROGRAM_MS=3000"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "update.exe"));
  testing::ProcessResult first;
  std::thread running([&] { first = world.RunSilent(); });
  ASSERT_TRUE(WaitForMutex());
  const testing::ProcessResult second = world.RunSilent();
  running.join();
  EXPECT_EQ(second.exitStatus, 128) << second.standardOutput << second.standardError;
  EXPECT_EQ(first.exitStatus, 0) << first.standardOutput << first.standardError;
  const std::string events = world.Events();
  EXPECT_EQ(events.find("program "), events.rfind("program ")) << events;
  EXPECT_TRUE(world.Programmed()) << events;
}

TEST(WindowsNamedMutexTest, AKilledHolderGivesTheMutexUp) {
  e2e::UpdateWorld world("corvane", {"--set", "FAULTS.PROGRAM_MS=20000"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "update.exe"));
  std::thread running([&] {
    testing::ProcessOptions options;
    options.arguments = {"/SILENT"};
    options.environment = {{"ZENTREL_SYSTEM_ROOT", world.RootDir()}, {"ZENTREL_MACHINE", world.MachineDir()}};
    options.timeout = 4s;  // then it is terminated, holding the mutex
    testing::RunProcess(world.ProgramPath(), options);
  });
  ASSERT_TRUE(WaitForMutex());
  running.join();
  platform::NamedMutex after;
  ASSERT_TRUE(after.Create("Zentrel"));
  EXPECT_TRUE(after.TryLock()) << "the mutex of a killed holder stayed taken";
}

}  // namespace
}  // namespace zentrel
