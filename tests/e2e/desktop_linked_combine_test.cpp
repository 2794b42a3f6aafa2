// "Make ZSET.TXT" clicked in the real program's Qt window on a real desktop (Xvfb with
// openbox) while a program folder's Combine/ is a link to a folder outside the run. The
// window reaches the button while the ROM is written (the update question before and
// the success question after are modal, and the window closes after them): the export
// is refused, the box and a line on standard error name the link, nothing is written
// where it points, and the update itself goes on to its own result.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>
#include <string>

#include "records/run_state.h"
#include "support/temp_folder.h"
#include "support/x_desktop.h"
#include "update_world.h"
#include "window_run.h"

namespace zentrel::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Places in the main window (its client area) as Qt lays it out on this desktop: the
// Verify Page tab and, on that page, the "Make ZSET.TXT" button.
constexpr int kVerifyTabX = 262, kVerifyTabY = 12;
constexpr int kMakeZsetX = 539, kMakeZsetY = 363;

TEST(DesktopLinkedCombineTest, TheExportIsRefusedByNameAndTheUpdateGoesOn) {
  ResetRunState();
  testing::XDesktop desktop;
  if (desktop.Missing()) GTEST_SKIP() << desktop.WhyNot();
  ASSERT_TRUE(desktop.Ready()) << desktop.WhyNot();
  UpdateWorld world("corvane", {"--set", "FAULTS.PROGRAM_MS=6000"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(MakeProgramWithWindows(world));
  testing::TempFolder outside("zentrel-outside");
  ASSERT_TRUE(testing::WriteTextFile(outside / "Zset.txt", "precious"));
  const std::string link = world.ProgramDir() + "/Combine";
  fs::create_directory_symlink(outside.path(), link);

  UpdateWorld::Launch launch;
  launch.environment = WindowEnvironment(desktop);
  auto run = std::async(std::launch::async, [&] { return world.Run(launch); });
  const unsigned long question = WaitForWindow(desktop, "Zentrel Warning");
  ASSERT_NE(question, 0u) << "the update question never showed";
  desktop.PressKeys(question, "Return");
  ASSERT_TRUE(WaitUntilProgramming(world.MachineDir(), 60s)) << "the write never began";
  const std::vector<unsigned long> mains = desktop.WindowsNamed("Zentrel V[0-9.]+");
  ASSERT_EQ(mains.size(), 1u);
  desktop.Click(mains.front(), kVerifyTabX, kVerifyTabY);
  std::this_thread::sleep_for(500ms);
  desktop.Click(mains.front(), kMakeZsetX, kMakeZsetY);
  const unsigned long refusal = WaitForWindow(desktop, "Zentrel Error");
  EXPECT_NE(refusal, 0u) << "no box said that the export failed";
  if (refusal != 0) desktop.PressKeys(refusal, "Return");
  const unsigned long success = WaitForWindow(desktop, "Program Successfully");
  ASSERT_NE(success, 0u) << "the update did not go on to its end";
  desktop.PressKeys(success, "Escape");  // no restart
  const testing::ProcessResult result = run.get();

  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  EXPECT_TRUE(world.Programmed()) << world.Events();
  EXPECT_NE(result.standardError.find(link + " is a symbolic link"), std::string::npos) << result.standardError;
  EXPECT_EQ(result.standardError.find("cannot go on"), std::string::npos)
      << "a run that went on says it could not:\n" << result.standardError;
  EXPECT_EQ(testing::ReadTextFile(outside / "Zset.txt"), "precious");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), {}), 1) << "something was written through the link";
  EXPECT_TRUE(fs::is_symlink(link));
}

}  // namespace
}  // namespace zentrel::e2e
