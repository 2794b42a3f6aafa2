// The real update program on the desktop: without ZENTREL_UI and without /SILENT it
// shows its windows through the Win32 host, asks in the system's message boxes, and
// updates the emulated machine once the box is answered with OK.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "update_world.h"
#include "ui/win32/win32_api.h"

namespace zentrel {
namespace {

using namespace std::chrono_literals;

// A top-level window of the program (another process) with the caption, once it shows;
// null after 60 s (a hang guard, not a pace).
HWND WaitForWindow(const char* caption) {
  for (auto waited = 0ms; waited < 60s; waited += 50ms) {
    HWND window = ::FindWindowA(nullptr, caption);
    if (window && ::IsWindowVisible(window)) return window;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

std::string TextOf(HWND window) {
  char text[2048] = {};
  ::GetWindowTextA(window, text, sizeof text);
  return text;
}

TEST(DesktopRunTest, TheProgramAsksInTheSystemsBoxesAndUpdatesAfterOk) {
  e2e::UpdateWorld world("corvane");
  ASSERT_TRUE(world.Ready());
  ASSERT_TRUE(world.MakeProgram(std::nullopt, "update.exe"));
  e2e::UpdateWorld::Launch launch;
  // Unset, so that the desktop decides: the window host.
  launch.environment = {{"ZENTREL_UI", ""}};
  testing::ProcessResult result;
  std::thread run([&] { result = world.Run(launch); });

  HWND confirm = WaitForWindow("Zentrel Warning");
  ASSERT_NE(confirm, nullptr) << "no confirmation box showed";
  EXPECT_NE(TextOf(::GetDlgItem(confirm, 0xFFFF)).find("Are you sure you want to update the BIOS ?"), std::string::npos);
  // The main window is up behind it, a real dialog of the system.
  HWND main = ::FindWindowA("#32770", nullptr);
  bool mainShown = false;
  for (; main; main = ::FindWindowExA(nullptr, main, "#32770", nullptr))
    if (TextOf(main).rfind("Zentrel V", 0) == 0 && ::IsWindowVisible(main)) mainShown = true;
  EXPECT_TRUE(mainShown);
  ::PostMessageA(::GetDlgItem(confirm, IDOK), BM_CLICK, 0, 0);

  // Programmed: the restart question, answered with Cancel (no restart).
  HWND restart = WaitForWindow("Program Successfully");
  ASSERT_NE(restart, nullptr) << "no restart question showed";
  ::PostMessageA(::GetDlgItem(restart, IDCANCEL), BM_CLICK, 0, 0);
  run.join();
  EXPECT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
  EXPECT_TRUE(world.Programmed()) << world.Events();
  EXPECT_FALSE(world.RestartRequested("")) << world.Events();
  // No console fallback: the run never printed a box as text.
  EXPECT_EQ(result.standardOutput.find("[OK]"), std::string::npos) << result.standardOutput;
}

}  // namespace
}  // namespace zentrel
