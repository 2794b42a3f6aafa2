// The machine folder swapped while the real program's success question waits in a Qt
// window on a real desktop (Xvfb with openbox), after the write: the updater's own looks
// at its machine (the restart it records, the platform it asks about before each
// request) stay with the machine it first opened. The folder is renamed away and a link
// to another notebook, or that notebook's folder itself, is put at its name.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "killable_run.h"
#include "records/run_state.h"
#include "support/x_desktop.h"
#include "update_world.h"
#include "window_run.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Swap { FolderForLink, FolderForFolder };

class SwapAtTheSuccessQuestion : public ::testing::TestWithParam<Swap> {
 protected:
  void SetUp() override {
    ResetRunState();
    if (desktop_.Missing()) GTEST_SKIP() << desktop_.WhyNot();
    ASSERT_TRUE(desktop_.Ready()) << desktop_.WhyNot();
  }
  testing::XDesktop desktop_;
};

TEST_P(SwapAtTheSuccessQuestion, TheRestartIsRecordedOnTheMachineFirstOpened) {
  UpdateWorld world("corvane");
  // Another notebook, one that would have the updater speak to it as to a 9x system.
  UpdateWorld other("corvane", {"--area-fill", "0x5A", "--set", "MACHINE.PLATFORM=9x"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(other.Ready());
  ASSERT_TRUE(MakeProgramWithWindows(world));
  KillableRun run(world, {}, WindowEnvironment(desktop_));
  ASSERT_TRUE(run.Started());
  const unsigned long question = WaitForWindow(desktop_, "Zentrel Warning");
  ASSERT_NE(question, 0u) << "the update question never showed";
  desktop_.PressKeys(question, "Return");
  const unsigned long success = WaitForWindow(desktop_, "Program Successfully");
  ASSERT_NE(success, 0u) << "the success question never showed\n" << world.Events();

  const std::string moved = world.MachineDir() + ".first";
  fs::rename(world.MachineDir(), moved);
  std::string otherFolder = other.MachineDir();
  if (GetParam() == Swap::FolderForLink) {
    fs::create_directory_symlink(other.MachineDir(), world.MachineDir());
  } else {
    fs::rename(other.MachineDir(), world.MachineDir());
    otherFolder = world.MachineDir();
  }
  // OK: restart now.
  desktop_.PressKeys(success, "Return");
  int status = 0;
  ASSERT_TRUE(run.WaitAtMost(60s, &status)) << "the run did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;

  const std::string firstEvents = testing::ReadTextFile(moved + "/events.log");
  const std::string otherEvents = testing::ReadTextFile(otherFolder + "/events.log");
  EXPECT_NE(firstEvents.find(" written=1 "), std::string::npos) << firstEvents;
  EXPECT_NE(firstEvents.find("restart flags="), std::string::npos) << firstEvents;
  EXPECT_EQ(otherEvents.find("restart"), std::string::npos) << "the other machine was told to restart:\n"
                                                            << otherEvents;
  EXPECT_EQ(otherEvents.find("program"), std::string::npos) << otherEvents;
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwapAtTheSuccessQuestion, ::testing::Values(Swap::FolderForLink, Swap::FolderForFolder),
                         [](const auto& info) {
                           return std::string(info.param == Swap::FolderForLink ? "FolderForLink" : "FolderForFolder");
                         });

}  // namespace
}  // namespace zentrel::e2e
