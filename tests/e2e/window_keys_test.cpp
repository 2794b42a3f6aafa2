// The real program's Qt window on a real X server with a window manager (Xvfb and
// openbox), worked as a user works it while the ROM is being programmed: with the
// keyboard (Tab and Shift+Tab through the controls, Space on the one with the focus)
// and with the mouse, the name of a new file typed into the name dialog. What a key
// reached is seen from outside: the box it opened, the file it wrote, or the change
// on the screen where the control with the focus lies.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "e2e/killable_run.h"
#include "e2e/update_world.h"
#include "support/temp_folder.h"
#include "support/x_desktop.h"

namespace zentrel::e2e {
namespace {

using testing::XDesktop;

constexpr const char* kMainWindowName = "Zentrel V[0-9.]+";
// The main window's template, in dialog units: the pixels of the window are these
// scaled to its client area.
constexpr double kMainWidthUnits = 380;
constexpr double kMainHeightUnits = 280;

std::string Hex(unsigned long id) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

// Polls until the condition holds (a hang guard, far above what a loaded machine takes).
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// A window's pixels as the X server holds them.
struct Picture {
  int width = 0;
  int height = 0;
  std::string rgb;
  bool operator==(const Picture& other) const = default;
};

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool Empty() const { return right <= left || bottom <= top; }
  double CentreX() const { return (left + right) / 2.0; }
  double CentreY() const { return (top + bottom) / 2.0; }
};

// Where two pictures of one window differ, above the row `belowY` (excluded).
Box Difference(const Picture& a, const Picture& b, int belowY) {
  Box box{a.width, a.height, 0, 0};
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return Box{};
  const int rows = std::min(belowY, a.height);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * a.width + x) * 3;
      if (a.rgb.compare(at, 3, b.rgb, at, 3) == 0) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box.Empty() ? Box{} : box;
}

std::string Describe(const Box& box) {
  return box.Empty() ? std::string("nothing") : std::to_string(box.left) + "," + std::to_string(box.top) + "-" +
                                                      std::to_string(box.right) + "," + std::to_string(box.bottom);
}

// The program in its window on a desktop of its own, held in the programming step (the
// emulated chip takes ten minutes) so that the window can be worked meanwhile; killed
// at the end, before the chip is written.
class WindowAtWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (desktop.Missing()) GTEST_SKIP() << desktop.WhyNot();
    ASSERT_TRUE(desktop.Ready()) << desktop.WhyNot();
    ASSERT_TRUE(world.Ready());
    ASSERT_TRUE(world.MakeProgram());
    std::error_code error;
    std::filesystem::copy_file(testing::BinDir() + "zentrel-qt.so", world.ProgramDir() + "/zentrel-qt.so", error);
    ASSERT_FALSE(error) << "the build made no window module: " << error.message();
    run.emplace(world, std::vector<std::string>{},
                std::map<std::string, std::string>{
                    {"ZENTREL_UI", "qt"}, {"DISPLAY", desktop.Display()}, {"QT_QPA_PLATFORM", "xcb"}});
    ASSERT_TRUE(run->Started());
    // The update's question, answered with Return once the box takes keys.
    ASSERT_TRUE(WaitFor([&] { return !desktop.WindowsNamed("Zentrel Warning").empty(); })) << "no question came";
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<unsigned long> question = desktop.WindowsNamed("Zentrel Warning");
      if (question.empty()) return true;
      desktop.PressKeys(question.front(), "Return");
      return WaitFor([&] { return desktop.WindowsNamed("Zentrel Warning").empty(); }, std::chrono::seconds(1));
    })) << "the question took no Return";
    ASSERT_TRUE(WaitFor([&] { return !desktop.WindowsNamed("Programming").empty(); })) << "no progress dialog";
    ASSERT_TRUE(WaitUntilProgramming(world.MachineDir(), std::chrono::seconds(30)));
    // Out of the main window's way, so that a picture of the main window is its own.
    desktop.Run("xdotool windowmove " + Hex(desktop.WindowsNamed("Programming").front()) + " 1150 1000");
    const std::vector<unsigned long> mains = desktop.WindowsNamed(kMainWindowName);
    ASSERT_EQ(mains.size(), 1u);
    main = mains.front();
    const XDesktop::Geometry frame = desktop.FrameGeometry(main);
    ASSERT_GT(frame.width, 0);
    ASSERT_LT(frame.y + frame.height, 1000) << "the main window lies under the progress dialog";
    std::istringstream shell(desktop.Run("xdotool getwindowgeometry --shell " + Hex(main)));
    for (std::string line; std::getline(shell, line);) {
      if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
      if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
    }
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
  }

  void TearDown() override {
    if (!run) return;
    // Still programming: the chip was never written.
    EXPECT_EQ(::waitpid(run->Pid(), nullptr, WNOHANG), 0) << "the run ended before the test was done";
    run->Kill();
    run->Wait();
    EXPECT_EQ(world.Rom(), world.OriginalRom());
  }

  // A click at a point of the main window given in its template's dialog units.
  void ClickAtUnits(double x, double y) {
    desktop.Run("xdotool windowactivate --sync " + Hex(main));
    desktop.Click(main, static_cast<int>(x * width / kMainWidthUnits), static_cast<int>(y * height / kMainHeightUnits));
  }

  // Keys to the main window, which has the keyboard then.
  void Keys(const std::string& keys) { desktop.PressKeys(main, keys); }

  Picture Grab() const {
    Picture picture;
    picture.rgb = desktop.Run("import -window " + Hex(main) + " -depth 8 rgb:-");
    picture.width = width;
    picture.height = height;
    if (picture.rgb.size() != static_cast<size_t>(width) * height * 3) picture.rgb.clear();
    return picture;
  }

  // The window's picture once two looks in a row find it the same.
  Picture Settled() const {
    Picture settled = Grab();
    WaitFor([&] {
      const Picture again = Grab();
      const bool same = !again.rgb.empty() && again == settled;
      settled = again;
      return same;
    }, std::chrono::seconds(10));
    return settled;
  }

  // The window's picture once a key has changed it and it has settled; nothing when it
  // never changes.
  std::optional<Picture> PictureAfter(const Picture& before) {
    Picture now;
    if (!WaitFor([&] {
          now = Grab();
          return !now.rgb.empty() && now != before;
        }, std::chrono::seconds(10)))
      return std::nullopt;
    return Settled();
  }

  // A window of this name besides the main window (the Help box is titled as it is).
  unsigned long OtherWindowNamed(const std::string& name) const {
    for (unsigned long window : desktop.WindowsNamed(name))
      if (window != main) return window;
    return 0;
  }
  bool HelpBoxShown() const { return OtherWindowNamed(kMainWindowName) != 0; }
  // Closes the box that shows with Escape; false when it does not go. The main window
  // is active again afterwards, its focus given back and drawn.
  bool CloseWithEscape(const std::string& name) {
    const bool closed = WaitFor([&] {
      const unsigned long box = OtherWindowNamed(name);
      if (box == 0) return true;
      desktop.PressKeys(box, "Escape");
      return WaitFor([&] { return OtherWindowNamed(name) == 0; }, std::chrono::seconds(1));
    });
    if (!closed) return false;
    const bool active = WaitFor([&] { return std::strtoul(desktop.Run("xdotool getactivewindow").c_str(), nullptr, 0) == main; });
    Settled();
    return active;
  }

  bool StartupEntrySet() const {
    return testing::ReadTextFile(world.RootDir() + "/registry.reg").find("\"Zentrel32\"") != std::string::npos;
  }
  std::string SettingsPath() const { return world.ProgramDir() + "/setting.ini"; }

  XDesktop desktop{"1600x1200x24"};
  UpdateWorld world{"corvane", {"--set", "FAULTS.PROGRAM_MS=600000"}};
  std::optional<KillableRun> run;
  unsigned long main = 0;
  int width = 0;
  int height = 0;
};

// "Save ROM BIOS to File" clicked, a name that no file has yet typed into the name
// dialog's field and confirmed with Return: the file holds exactly the ROM.
TEST_F(WindowAtWorkTest, TheRomIsSavedUnderANewNameTypedIntoTheNameDialog) {
  const std::string target = world.RootDir() + "/saved-roms/before-update.bin";
  std::filesystem::create_directories(world.RootDir() + "/saved-roms");
  ASSERT_FALSE(std::filesystem::exists(target));
  // The button's middle: the General page's (71, 43) in the sheet at (7, 0), under the tabs.
  ClickAtUnits(7 + 71, 43 + 14);
  unsigned long dialog = 0;
  ASSERT_TRUE(WaitFor([&] { return (dialog = OtherWindowNamed("Enter File Name")) != 0; })) << "no name dialog";
  desktop.Run("xdotool windowactivate --sync " + Hex(dialog) + " key --clearmodifiers ctrl+a BackSpace");
  desktop.Run("xdotool type --delay 10 --window " + Hex(dialog) + " '" + target + "'");
  desktop.PressKeys(dialog, "Return");
  ASSERT_TRUE(WaitFor([&] { return OtherWindowNamed("Enter File Name") == 0; })) << "the dialog took no Return";
  const std::vector<uint8_t>& rom = world.OriginalRom();
  ASSERT_TRUE(WaitFor([&] { return testing::ReadTextFile(target).size() == rom.size(); }))
      << "no file of the ROM's size at " << target;
  const std::string saved = testing::ReadTextFile(target);
  EXPECT_TRUE(saved == std::string(rom.begin(), rom.end())) << "the file is not the ROM";
}

// While the ROM is written (Load, Flash and Exit disabled) Tab goes from Help through
// the start-up box, Save Setting, the sheet's tabs, Save ROM and the three lists round
// to Help again, as the templates order them, and Shift+Tab goes back the same way.
// Each list shows that it has the focus.
TEST_F(WindowAtWorkTest, TabAndShiftTabFollowTheTemplatesOrderAndEveryStopShowsItsFocus) {
  // Help clicked: its box shows, and Help keeps the focus when it is closed.
  ClickAtUnits(285, 266);
  ASSERT_TRUE(WaitFor([&] { return HelpBoxShown(); })) << "no Help box";
  ASSERT_TRUE(CloseWithEscape(kMainWindowName));
  std::filesystem::remove(SettingsPath());

  // The pictures are compared above the row of buttons at the bottom (Help, the
  // start-up box, Save Setting): with the focus in that row, nothing above it shows a
  // focus, and a stop's own change is all that differs.
  const int aboveButtons = static_cast<int>(height * 255 / kMainHeightUnits);
  Picture base;
  auto rebase = [&] { base = Settled(); };
  auto stopAt = [&](const char* what, const std::string& key) -> Box {
    SCOPED_TRACE(what);
    const Picture before = Grab();
    Keys(key);
    const std::optional<Picture> after = PictureAfter(before);
    if (!after) {
      ADD_FAILURE() << "nothing changed on the screen: the stop shows no focus";
      return Box{};
    }
    return Difference(base, *after, aboveButtons);
  };
  auto spaceOpens = [&](const std::function<bool()>& opened) {
    Keys("space");
    return WaitFor(opened);
  };

  // Forwards.
  Keys("Tab");
  EXPECT_TRUE(spaceOpens([&] { return StartupEntrySet(); })) << "Tab 1 did not reach the start-up box";
  Keys("Tab");
  EXPECT_TRUE(spaceOpens([&] { return std::filesystem::exists(SettingsPath()); }))
      << "Tab 2 did not reach Save Setting";
  rebase();
  const Box tabs = stopAt("the sheet's tabs", "Tab");
  EXPECT_FALSE(tabs.Empty());
  EXPECT_LT(tabs.CentreY(), height * 0.15) << Describe(tabs);
  Keys("Tab");
  EXPECT_TRUE(spaceOpens([&] { return OtherWindowNamed("Enter File Name") != 0; }))
      << "Tab 4 did not reach Save ROM BIOS to File";
  ASSERT_TRUE(CloseWithEscape("Enter File Name"));
  const Box romList = stopAt("ROM BIOS Information", "Tab");
  const Box newList = stopAt("New BIOS Information", "Tab");
  const Box statusList = stopAt("Program Status", "Tab");
  for (const Box& list : {romList, newList}) {
    EXPECT_GT(list.CentreX(), width * 0.45) << Describe(list);
  }
  EXPECT_LT(romList.CentreY(), height * 0.5) << Describe(romList);
  EXPECT_GT(newList.CentreY(), height * 0.5) << Describe(newList);
  EXPECT_LT(statusList.CentreX(), width * 0.4) << Describe(statusList);
  EXPECT_GT(statusList.CentreY(), height * 0.3) << Describe(statusList);
  // Exit is off while the ROM is written: round to Help.
  Keys("Tab");
  EXPECT_TRUE(spaceOpens([&] { return HelpBoxShown(); })) << "Tab 8 did not come round to Help";
  ASSERT_TRUE(CloseWithEscape(kMainWindowName));

  // Backwards.
  rebase();
  const Box statusBack = stopAt("Program Status, backwards", "shift+Tab");
  const Box newBack = stopAt("New BIOS Information, backwards", "shift+Tab");
  const Box romBack = stopAt("ROM BIOS Information, backwards", "shift+Tab");
  EXPECT_LT(statusBack.CentreX(), width * 0.4) << Describe(statusBack);
  EXPECT_GT(newBack.CentreY(), height * 0.5) << Describe(newBack);
  EXPECT_GT(romBack.CentreX(), width * 0.45) << Describe(romBack);
  EXPECT_LT(romBack.CentreY(), height * 0.5) << Describe(romBack);
  Keys("shift+Tab");
  EXPECT_TRUE(spaceOpens([&] { return OtherWindowNamed("Enter File Name") != 0; }))
      << "Shift+Tab 4 did not reach Save ROM BIOS to File";
  ASSERT_TRUE(CloseWithEscape("Enter File Name"));
  const Box tabsBack = stopAt("the sheet's tabs, backwards", "shift+Tab");
  EXPECT_LT(tabsBack.CentreY(), height * 0.15) << Describe(tabsBack);
  std::filesystem::remove(SettingsPath());
  Keys("shift+Tab");
  EXPECT_TRUE(spaceOpens([&] { return std::filesystem::exists(SettingsPath()); }))
      << "Shift+Tab 6 did not reach Save Setting";
  Keys("shift+Tab");
  EXPECT_TRUE(spaceOpens([&] { return !StartupEntrySet(); })) << "Shift+Tab 7 did not reach the start-up box";
  Keys("shift+Tab");
  EXPECT_TRUE(spaceOpens([&] { return HelpBoxShown(); })) << "Shift+Tab 8 did not come back to Help";
  EXPECT_TRUE(CloseWithEscape(kMainWindowName));
}

}  // namespace
}  // namespace zentrel::e2e
