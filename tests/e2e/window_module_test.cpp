// The window host is a module beside the updater: runs of the real program with it
// and without it, with displays that accept, refuse or are never asked. A run that
// cannot show its windows goes on on the terminal and says so in one line; a silent
// run never needs a display.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "records/run_state.h"
#include "support/process_runner.h"
#include "update_world.h"
#include "x_server.h"

namespace zentrel::e2e {
namespace {

constexpr char kMainWindowOnTerminal[] = "== Zentrel V1.06.05 ==";
constexpr char kShownLine[] = "main window shown";
constexpr char kNoModuleNote[] = "zentrel: the window module could not be loaded";
constexpr char kNoDisplayNote[] = "zentrel: the display could not be reached";
constexpr char kUpdateThenNoRestart[] = "OK\nCancel\n";

enum class Display {
  None,          // no DISPLAY, QT_QPA_PLATFORM as given
  Unreachable,   // DISPLAY names a server that is not there
  Refusing,      // a real X server, the client without its cookie
  Accepting,     // the same server, the client with its cookie
};

struct WindowCase {
  const char* name;
  bool modulePresent;
  const char* zentrelUi;      // "" lets the program choose
  const char* qtPlatform;     // "" for Qt's own choice
  Display display;
  bool silent;
  bool exitWhenShown;
  const char* note;           // the one line on standard error, or nullptr for none
  bool windowShown;           // the main window was painted by Qt
  bool programmed;
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class WindowModuleTest : public ::testing::TestWithParam<WindowCase> {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<XServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override { ResetRunState(); }

  static std::unique_ptr<XServer> server;
};
std::unique_ptr<XServer> WindowModuleTest::server;

TEST_P(WindowModuleTest, TheRunShowsItsWindowsOrGoesOnOnTheTerminal) {
  const WindowCase& c = GetParam();
#ifndef ZENTREL_WINDOW_MODULE_BUILT
  if (c.modulePresent) GTEST_SKIP() << "this build has no Qt window module";
#endif
  UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram());
  if (c.modulePresent) {
    std::error_code error;
    std::filesystem::copy_file(testing::BinDir() + "zentrel-qt.so", world.ProgramDir() + "/zentrel-qt.so", error);
    ASSERT_FALSE(error) << "the build made no window module: " << error.message();
  }

  UpdateWorld::Launch launch;
  launch.environment["ZENTREL_UI"] = c.zentrelUi;
  launch.environment["QT_QPA_PLATFORM"] = c.qtPlatform;
  if (c.exitWhenShown) launch.environment["ZENTREL_EXIT_WHEN_SHOWN"] = "1";
  switch (c.display) {
    case Display::None: break;
    case Display::Unreachable: launch.environment["DISPLAY"] = ":4711"; break;
    case Display::Refusing:
    case Display::Accepting:
      ASSERT_EQ(server->Error(), "");
      launch.environment["DISPLAY"] = server->Display();
      launch.environment["XAUTHORITY"] =
          c.display == Display::Accepting ? server->AuthorisedFile() : server->EmptyFile();
      break;
  }
  if (c.silent) launch.arguments = {"/SILENT"};
  launch.standardInput = kUpdateThenNoRestart;

  const testing::ProcessResult result = world.Run(launch);
  EXPECT_EQ(result.exitStatus, 0) << Described(result);
  const std::string& errors = result.standardError;
  if (c.note) {
    EXPECT_NE(errors.find(c.note), std::string::npos) << errors;
  } else {
    EXPECT_EQ(errors.find(kNoModuleNote), std::string::npos) << errors;
    EXPECT_EQ(errors.find(kNoDisplayNote), std::string::npos) << errors;
  }
  EXPECT_EQ(errors.find(kShownLine) != std::string::npos, c.windowShown) << errors;
  // Whoever does not show a window shows the main window's pages on the terminal.
  const bool onTerminal = !c.silent && !c.windowShown;
  EXPECT_EQ(result.standardOutput.find(kMainWindowOnTerminal) != std::string::npos, onTerminal)
      << result.standardOutput;
  EXPECT_EQ(world.Programmed(), c.programmed) << world.Events();
  EXPECT_EQ(world.RomUnchanged(), !c.programmed);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WindowModuleTest,
    ::testing::Values(
        // name, module, ZENTREL_UI, QT_QPA_PLATFORM, display, silent, exit when shown, note, shown, programmed
        WindowCase{"SilentAskingForQtWithoutTheModule", false, "qt", "offscreen", Display::None, true, false,
                   kNoModuleNote, false, true},
        WindowCase{"SilentBesideADisplayNeverAsksIt", false, "", "", Display::Unreachable, true, false, nullptr,
                   false, true},
        WindowCase{"SilentOnARefusingDisplay", true, "", "", Display::Refusing, true, false, nullptr, false, true},
        WindowCase{"SilentAskingForQtOnARefusingDisplay", true, "qt", "", Display::Refusing, true, false,
                   kNoDisplayNote, false, true},
        WindowCase{"WindowRunLoadsTheModule", true, "qt", "offscreen", Display::None, false, true, nullptr, true,
                   false},
        WindowCase{"WindowRunWithoutTheModule", false, "qt", "offscreen", Display::None, false, false,
                   kNoModuleNote, false, true},
        WindowCase{"WindowRunOnAnAbsentServer", true, "", "", Display::Unreachable, false, false, kNoDisplayNote,
                   false, true},
        WindowCase{"WindowRunOnARefusingDisplay", true, "", "", Display::Refusing, false, false, kNoDisplayNote,
                   false, true},
        WindowCase{"WindowRunOnAnAcceptingDisplay", true, "", "", Display::Accepting, false, true, nullptr, true,
                   false}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrel::e2e
