// Signals that end a run, sent to the real program while it shows Qt's windows on a
// real X server with a window manager (Xvfb and openbox): at the update question and
// while the driver's service starts the run ends its own way (the service stopped and
// removed, the record "cancelled" once the flash sequence had begun) and then dies of
// the same signal; during the write the signal waits for the write's end.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "flash/history_json.h"
#include "platform/device/service_database.h"
#include "records/run_state.h"
#include "support/x_desktop.h"
#include "killable_run.h"
#include "update_world.h"
#include "window_run.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::XDesktop;

constexpr const char* kQuestion = "Zentrel Warning";

class DesktopSignalTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (desktop_.Missing()) GTEST_SKIP() << desktop_.WhyNot();
    ASSERT_TRUE(desktop_.Ready()) << desktop_.WhyNot();
  }

  static bool ServiceRecorded(const UpdateWorld& world) {
    return !platform::ParseServiceRecords(testing::ReadTextFile(world.RootDir() + "/services.ini")).empty();
  }
  // Death by `signal`, within the hang guard. (A loop that never wakes for the signal is
  // woken only by a timer of its own, about 30 s later.)
  static ::testing::AssertionResult EndsBy(KillableRun& run, int signal) {
    int status = 0;
    if (!run.WaitAtMost(15s, &status)) return ::testing::AssertionFailure() << "the run did not end";
    if (WIFSIGNALED(status) && WTERMSIG(status) == signal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "wait status " << status << ", not a death by " << sigabbrev_np(signal);
  }

  XDesktop desktop_;
};

TEST_P(DesktopSignalTest, AtTheQuestionBoxTheRunEndsCleanlyAndThenByItsSignal) {
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(MakeProgramWithWindows(world));
  KillableRun run(world, {}, WindowEnvironment(desktop_));
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(WaitUntil([&] { return !desktop_.WindowsNamed(kQuestion).empty(); })) << "the question never showed";
  ASSERT_TRUE(ServiceRecorded(world)) << "the driver's service is not up while the question waits";

  ASSERT_EQ(::kill(run.Pid(), GetParam()), 0);
  EXPECT_TRUE(EndsBy(run, GetParam()));
  EXPECT_FALSE(ServiceRecorded(world)) << testing::ReadTextFile(world.RootDir() + "/services.ini");
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
  const HistoryContents history = ParseHistory(testing::ReadTextFile(world.RootDir() + "/history.jsonl"));
  ASSERT_EQ(history.records.size(), 1u);
  EXPECT_EQ(history.records[0].outcome, "cancelled");
  EXPECT_EQ(history.records[0].exitStatus, 128 + GetParam());

  // Nothing is left for the next run to put right.
  const testing::ProcessResult next = world.RunSilent();
  EXPECT_EQ(next.exitStatus, 0) << Described(next);
  EXPECT_EQ(next.standardError, "");
}

// A dialog of the run's own (the setup password's, asked as the main window opens) is
// cancelled as its Cancel button would: the keys it holds wiped, the run ended its own
// way.
TEST_P(DesktopSignalTest, AtThePasswordDialogTheRunEndsCleanlyAndThenByItsSignal) {
  UpdateWorld world("corvane", {"--setup-password", "secret"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(MakeProgramWithWindows(world));
  ASSERT_TRUE(world.WriteSettings("[VERIFY_FUNCTION]\nVerifyPASSWORD=1\n"));
  KillableRun run(world, {}, WindowEnvironment(desktop_));
  ASSERT_TRUE(run.Started());
  ASSERT_NE(WaitForWindow(desktop_, "Password Check"), 0u) << "the password dialog never showed";

  ASSERT_EQ(::kill(run.Pid(), GetParam()), 0);
  EXPECT_TRUE(EndsBy(run, GetParam()));
  EXPECT_FALSE(ServiceRecorded(world)) << testing::ReadTextFile(world.RootDir() + "/services.ini");
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
  // The password is asked before the flash sequence begins: nothing to record.
  EXPECT_FALSE(fs::exists(world.RootDir() + "/history.jsonl"));
}

TEST_P(DesktopSignalTest, WhileTheDriverStartsTheRunEndsCleanlyAndThenByItsSignal) {
  UpdateWorld world("corvane", {"--set", "FAULTS.SERVICE_START_MS=3000"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(MakeProgramWithWindows(world));
  KillableRun run(world, {}, WindowEnvironment(desktop_));
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(WaitUntil([&] { return ServiceRecorded(world); })) << "the service never started";

  ASSERT_EQ(::kill(run.Pid(), GetParam()), 0);
  EXPECT_TRUE(EndsBy(run, GetParam()));
  EXPECT_FALSE(ServiceRecorded(world)) << testing::ReadTextFile(world.RootDir() + "/services.ini");
  // No flash sequence began: nothing to record, and no question was asked.
  EXPECT_FALSE(fs::exists(world.RootDir() + "/history.jsonl"));
  EXPECT_TRUE(desktop_.WindowsNamed(kQuestion).empty());
  EXPECT_FALSE(world.ProgramRequested()) << world.Events();
  EXPECT_TRUE(world.RomUnchanged());
}

// While the ROM is written the signal waits: the update is made and recorded, and the
// run ends with its result, asking nothing more.
TEST_P(DesktopSignalTest, DuringTheWriteTheSignalWaitsForItsEnd) {
  UpdateWorld world("corvane", {"--set", "FAULTS.PROGRAM_MS=2000"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(MakeProgramWithWindows(world));
  KillableRun run(world, {}, WindowEnvironment(desktop_));
  ASSERT_TRUE(run.Started());
  const unsigned long question = WaitForWindow(desktop_, kQuestion);
  ASSERT_NE(question, 0u) << "the question never showed";
  desktop_.PressKeys(question, "Return");
  ASSERT_TRUE(WaitUntilProgramming(world.MachineDir(), 60s)) << "the write never began";

  ASSERT_EQ(::kill(run.Pid(), GetParam()), 0);
  int status = 0;
  ASSERT_TRUE(run.WaitAtMost(30s, &status)) << "the run did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_TRUE(world.Programmed()) << world.Events();
  EXPECT_TRUE(desktop_.WindowsNamed("Program Successfully").empty());
  const HistoryContents history = ParseHistory(testing::ReadTextFile(world.RootDir() + "/history.jsonl"));
  ASSERT_EQ(history.records.size(), 1u);
  EXPECT_EQ(history.records[0].outcome, "updated");
  EXPECT_FALSE(ServiceRecorded(world));
}

INSTANTIATE_TEST_SUITE_P(Signals, DesktopSignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace zentrel::e2e
