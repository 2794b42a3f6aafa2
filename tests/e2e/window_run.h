// The real program with its windows on a real desktop (support/x_desktop.h): the
// update program with the window module beside it, and the environment that makes a
// run show Qt's windows there.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "support/process_runner.h"
#include "support/x_desktop.h"
#include "update_world.h"

namespace zentrel::e2e {

// The update program with the window module beside it.
inline ::testing::AssertionResult MakeProgramWithWindows(UpdateWorld& world) {
  if (::testing::AssertionResult made = world.MakeProgram(); !made) return made;
  std::error_code error;
  std::filesystem::copy_file(testing::BinDir() + "zentrel-qt.so", world.ProgramDir() + "/zentrel-qt.so", error);
  if (error) return ::testing::AssertionFailure() << "the build made no window module: " << error.message();
  return ::testing::AssertionSuccess();
}

inline std::map<std::string, std::string> WindowEnvironment(const testing::XDesktop& desktop) {
  return {{"ZENTREL_UI", "qt"}, {"DISPLAY", desktop.Display()}, {"QT_QPA_PLATFORM", "xcb"}};
}

// Waits (bounded) until `ready` holds; false when it never did.
template <typename Ready>
bool WaitUntil(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The one window named `name` once it shows and has had a moment to settle (Qt maps a
// window before its contents are laid out); 0 when none showed.
inline unsigned long WaitForWindow(const testing::XDesktop& desktop, const std::string& name) {
  if (!WaitUntil([&] { return !desktop.WindowsNamed(name).empty(); })) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto windows = desktop.WindowsNamed(name);
  return windows.empty() ? 0 : windows.front();
}

}  // namespace zentrel::e2e
