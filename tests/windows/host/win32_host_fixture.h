// What the Win32 host's tests share: a fresh run state and system root with the real
// Win32 host installed on the display wine draws on; the system's own handles of the
// framework's windows and controls; scripted actions on windows as they show (run
// from a timer of the thread, so they run inside whatever loop shows the window: the
// framework's or the system's own around a message box); and a watchdog that ends a
// dialog nobody answers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "ui/framework/window.h"
#include "ui/page_test_support.h"
#include "ui/win32/win32_host.h"

namespace zentrel::ui::win32test {

// Dispatches what waits: the thread's window messages and the framework's messages,
// until neither has anything left.
void Pump();

// The system handle of a framework window or control (null when it has none).
void* HandleOf(const CWnd& window);
void* ControlHandle(const CWnd& window, int controlId);
// The framework window of the template shown now, null when none shows.
CWnd* ShownWindow(uint32_t templateId);
// A top-level dialog of the system's (a message box) with this caption, null when none shows.
void* ShownSystemBox(const std::string& caption);
std::string TextOf(void* hwnd);
// A click as the user makes it: the button pressed and released on the control.
void ClickButton(void* button);

class WindowScript {
 public:
  WindowScript();
  ~WindowScript();
  // Runs once, when a framework window of the template is shown.
  void WhenShown(uint32_t templateId, std::function<void(CWnd&)> action);
  // Runs on every tick while a system box with the caption is shown, until it returns true.
  void WhileBoxShown(const std::string& caption, std::function<bool(void* box)> action);
  bool Pending() const { return !entries_.empty(); }

 private:
  struct Entry {
    uint32_t templateId = 0;
    std::string caption;
    std::function<void(CWnd&)> onWindow;
    std::function<bool(void*)> onBox;
    bool running = false;
  };
  static void Tick();
  std::list<Entry> entries_;
  uintptr_t timer_ = 0;
};

class Win32HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<win32::Win32Host> host;
  std::unique_ptr<testing::ScopedSystemRoot> systemRoot;
  uintptr_t watchdog = 0;
};

// The program as a run has it: an emulated notebook served in this process, and a
// program folder whose module ("update") carries the machine's new image.
class ProgramTest : public Win32HostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<pagetest::EmulatedMachine> machine;
  std::string programDir;
};

}  // namespace zentrel::ui::win32test
