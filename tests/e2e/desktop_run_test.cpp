// The real program in Qt's windows on a real X server with a window manager (Xvfb
// and openbox): the boxes are answered with keys as a user would, the windows are
// looked at as the window manager keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "e2e/update_world.h"
#include "support/x_desktop.h"
#include "window_run.h"

namespace zentrel::e2e {
namespace {

using testing::XDesktop;

constexpr const char* kMainWindowName = "Zentrel V[0-9.]+";

// Answers the windows that come up while the program runs: each rule's keys go to a
// window of its name once it shows; what was answered is kept in order.
class DesktopRobot {
 public:
  struct Rule {
    std::string name;  // the whole window name, as a regular expression
    std::string keys;  // empty: only `onShown`
    std::function<void(unsigned long window)> onShown;
  };

  DesktopRobot(const XDesktop& desktop, std::vector<Rule> rules) : desktop_(desktop), rules_(std::move(rules)) {
    thread_ = std::thread([this] { Watch(); });
  }
  ~DesktopRobot() { Stop(); }

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::string> Answered() {
    std::lock_guard lock(mutex_);
    return answered_;
  }

 private:
  void Watch() {
    std::vector<unsigned long> handled;
    while (!stop_) {
      for (const Rule& rule : rules_) {
        for (unsigned long window : desktop_.WindowsNamed(rule.name)) {
          if (std::find(handled.begin(), handled.end(), window) != handled.end()) continue;
          // Qt maps a window before its contents are laid out: a moment to settle.
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          if (rule.onShown) rule.onShown(window);
          if (!rule.keys.empty()) desktop_.PressKeys(window, rule.keys);
          handled.push_back(window);
          std::lock_guard lock(mutex_);
          answered_.push_back(rule.name);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  const XDesktop& desktop_;
  std::vector<Rule> rules_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> answered_;
  std::thread thread_;
};

class DesktopRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (desktop.Missing()) GTEST_SKIP() << desktop.WhyNot();
    ASSERT_TRUE(desktop.Ready()) << desktop.WhyNot();
  }

  ::testing::AssertionResult MakeWindowProgram(UpdateWorld& world) { return MakeProgramWithWindows(world); }

  testing::ProcessResult RunOnDesktop(const UpdateWorld& world, std::vector<std::string> arguments) {
    UpdateWorld::Launch launch;
    launch.arguments = std::move(arguments);
    launch.environment = {{"ZENTREL_UI", "qt"}, {"DISPLAY", desktop.Display()}, {"QT_QPA_PLATFORM", "xcb"}};
    return world.Run(launch);
  }

  XDesktop desktop;
};

struct FailureCase {
  const char* name;
  const char* machineSetting;  // zentrel-mkrom --set
  const char* workerBox;       // the caption of the box the request asks for
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailedProgrammingOnDesktop : public DesktopRunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedProgrammingOnDesktop, InteractiveRunAnswersTheWorkersBoxAndEndsWith149) {
  UpdateWorld world("corvane", {"--set", GetParam().machineSetting});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(MakeWindowProgram(world));
  DesktopRobot robot(desktop, {{"Zentrel Warning", "Return", {}},
                               {GetParam().workerBox, "Return", {}},
                               {"Zentrel Error", "Return", {}}});
  const testing::ProcessResult result = RunOnDesktop(world, {});
  robot.Stop();
  EXPECT_EQ(result.exitStatus, 149) << result.standardError;
  EXPECT_EQ(robot.Answered(),
            (std::vector<std::string>{"Zentrel Warning", GetParam().workerBox, "Zentrel Error"}));
  EXPECT_EQ(world.Rom(), world.OriginalRom());
  EXPECT_EQ(result.standardError.find("different thread"), std::string::npos) << result.standardError;
}

// A silent run that asks for the windows shows none of its own, but the request's box
// still comes up and is answered.
TEST_P(FailedProgrammingOnDesktop, SilentRunAnswersTheWorkersBoxAndEndsWith149) {
  UpdateWorld world("corvane", {"--set", GetParam().machineSetting});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(MakeWindowProgram(world));
  DesktopRobot robot(desktop, {{GetParam().workerBox, "Return", {}}});
  const testing::ProcessResult result = RunOnDesktop(world, {"/SILENT"});
  robot.Stop();
  EXPECT_EQ(result.exitStatus, 149) << result.standardError;
  EXPECT_EQ(robot.Answered(), (std::vector<std::string>{GetParam().workerBox}));
  EXPECT_EQ(world.Rom(), world.OriginalRom());
}

INSTANTIATE_TEST_SUITE_P(Requests, FailedProgrammingOnDesktop,
                         ::testing::Values(FailureCase{"FirmwareRefuses", "FIRMWARE.PROGRAM_AH=0x86", "Write ROM"},
                                           FailureCase{"DeviceCallFails", "FAULTS.FAIL_REQUEST=Program Flash ROM",
                                                       "Program Flash ROM"}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(DesktopRunTest, ProgressDialogBelongsToTheMainWindowAndStaysAboveItAfterATabClick) {
  // Long enough programming to look at the windows meanwhile.
  UpdateWorld world("corvane", {"--set", "FAULTS.PROGRAM_MS=4000"});
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(MakeWindowProgram(world));
  unsigned long mainWindow = 0;
  unsigned long transientFor = 0;
  std::string progressType;
  std::vector<unsigned long> stackingAfterClick;
  unsigned long progress = 0;
  std::string actionsBefore;
  std::string actionsWhileWriting;
  // The functions the main window asks its frame for (the Motif hints' second field):
  // 0x20 is close. (openbox keeps its own close button whatever the hints say.)
  auto actionsOfMain = [&] {
    const std::vector<unsigned long> mains = desktop.WindowsNamed(kMainWindowName);
    if (mains.size() != 1) return std::string();
    const std::string hints = desktop.Run("xprop -id " + std::to_string(mains.front()) + " _MOTIF_WM_HINTS");
    unsigned flags = 0, functions = 0;
    const size_t equals = hints.find('=');
    if (equals == std::string::npos || std::sscanf(hints.c_str() + equals + 1, " %x, %x", &flags, &functions) != 2)
      return hints;
    return std::string((flags & 0x1) && !(functions & 0x20) ? "no close" : "close") + " in " + hints;
  };
  auto lookAtProgress = [&](unsigned long window) {
    progress = window;
    const std::vector<unsigned long> mains = desktop.WindowsNamed(kMainWindowName);
    if (mains.size() == 1) mainWindow = mains.front();
    actionsWhileWriting = actionsOfMain();
    transientFor = desktop.TransientFor(window);
    progressType = desktop.WindowType(window);
    // The second tab of the sheet, at the top of the main window.
    desktop.Click(mainWindow, 140, 12);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stackingAfterClick = desktop.Stacking();
  };
  DesktopRobot robot(desktop, {{"Zentrel Warning", "Return", [&](unsigned long) { actionsBefore = actionsOfMain(); }},
                               {"Programming", "", lookAtProgress},
                               {"Program Successfully", "Escape", {}}});
  const testing::ProcessResult result = RunOnDesktop(world, {});
  robot.Stop();
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(world.Programmed()) << world.Events();
  // The main window asks for a close button, except while the ROM is written.
  EXPECT_EQ(actionsBefore.rfind("close in ", 0), 0u) << actionsBefore;
  EXPECT_EQ(actionsWhileWriting.rfind("no close in ", 0), 0u) << actionsWhileWriting;
  ASSERT_NE(progress, 0u) << "the progress dialog never showed";
  ASSERT_NE(mainWindow, 0u);
  EXPECT_EQ(transientFor, mainWindow);
  EXPECT_NE(progressType.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << progressType;
  const auto position = [&](unsigned long window) {
    return std::find(stackingAfterClick.begin(), stackingAfterClick.end(), window) - stackingAfterClick.begin();
  };
  ASSERT_LT(position(mainWindow), static_cast<long>(stackingAfterClick.size()));
  ASSERT_LT(position(progress), static_cast<long>(stackingAfterClick.size()));
  EXPECT_GT(position(progress), position(mainWindow)) << "the main window was raised over the progress dialog";
}

// A small screen at twice the scale (1366 x 768 pixels, 683 x 384 to the windows): the
// main window and its question lie wholly on the screen, title bars and all.
TEST(SmallScreenTest, TheWindowsFitASmallScreenAtTwiceTheScale) {
  XDesktop small("1366x768x24");
  if (small.Missing()) GTEST_SKIP() << small.WhyNot();
  ASSERT_TRUE(small.Ready()) << small.WhyNot();
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(MakeProgramWithWindows(world));
  std::vector<XDesktop::Geometry> frames;
  auto lookAtWindows = [&](unsigned long question) {
    const std::vector<unsigned long> mains = small.WindowsNamed(kMainWindowName);
    if (mains.size() == 1) frames.push_back(small.FrameGeometry(mains.front()));
    frames.push_back(small.FrameGeometry(question));
  };
  DesktopRobot robot(small, {{"Zentrel Warning", "Escape", lookAtWindows}});
  UpdateWorld::Launch launch;
  launch.environment = {{"ZENTREL_UI", "qt"}, {"DISPLAY", small.Display()}, {"QT_QPA_PLATFORM", "xcb"},
                        {"QT_SCALE_FACTOR", "2"}};
  const testing::ProcessResult result = world.Run(launch);
  robot.Stop();
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  ASSERT_EQ(frames.size(), 2u) << "the main window or its question never showed";
  for (const XDesktop::Geometry& frame : frames) {
    SCOPED_TRACE(std::to_string(frame.x) + "," + std::to_string(frame.y) + " " + std::to_string(frame.width) + "x" +
                 std::to_string(frame.height));
    EXPECT_GT(frame.width, 0);
    EXPECT_GE(frame.x, 0);
    EXPECT_GE(frame.y, 0);
    EXPECT_LE(frame.x + frame.width, 1366);
    EXPECT_LE(frame.y + frame.height, 768);
  }
  // Not shrunk to nothing: the main window still takes most of the screen's height.
  EXPECT_GT(frames[0].height, 768 / 2);
}

}  // namespace
}  // namespace zentrel::e2e
