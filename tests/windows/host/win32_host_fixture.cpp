/*
 * Runs the framework's windows on the real Win32 host and answers them from inside their own
 * loops. A thread timer calls Tick, which looks among the thread's top-level windows for one that
 * a script entry waits for and runs that entry's action. A second timer is the watchdog, which
 * fails the test and cancels what is still open. Both timers fire only while some loop on this
 * thread dispatches messages, be it Pump, a modal dialog or a message box. The fixtures install
 * the host before any window is made and remove it after a last Pump.
 */
#include "win32_host_fixture.h"


#include "records/run_options.h"
#include "records/run_state.h"
#include "firmware/request_channel.h"
#include "firmware/rom_readback.h"
#include "ui/framework/dialog.h"
#include "ui/framework/framework.h"
#include "ui/framework/message_queue.h"
#include "ui/win32/dialog_window.h"
#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32test {
namespace {

using win32::HWND;

// The script the ticks serve. The timer's callback carries no object, so Tick finds its script
// here; a newly constructed script takes the place of an earlier one.
WindowScript* activeScript = nullptr;
constexpr UINT kScriptTickMs = 20;
constexpr UINT kWatchdogMs = 30000;

// A snapshot of the thread's top-level windows, child controls not included. Callers can close
// windows while they walk it.
std::vector<HWND> ThreadWindows() {
  std::vector<HWND> windows;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND hwnd, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
        // TRUE keeps the enumeration going; FALSE would end it at the first window.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

void CALLBACK WatchdogFired(HWND, UINT, UINT_PTR, DWORD) {
  ADD_FAILURE() << "a window waited 30 s for an answer; cancelling every open one";
  for (HWND hwnd : ThreadWindows()) {
    win32::DialogWindow* dialog = win32::DialogWindow::FromHandle(hwnd);
    // A framework dialog is ended through its own modal loop. Visible windows that are not the
    // framework's, such as a message box, get a posted Cancel command instead, and the framework's
    // modeless windows are left alone.
    if (auto* framework = dialog ? dynamic_cast<CDialog*>(dialog->Window()) : nullptr; framework && framework->IsModal())
      framework->EndDialog(IDCANCEL);
    else if (!dialog && ::IsWindowVisible(hwnd))
      ::PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
  }
}

}  // namespace

void Pump() {
  // The bound turns messages that keep producing new ones into a test failure instead of a hang.
  for (int round = 0; round < 10000; ++round) {
    CurrentHost().PollEvents();
    bool dispatched = false;
    while (PumpOneMessage(nullptr)) dispatched = true;
    if (!dispatched && ThisThreadQueue().PendingCount() == 0) {
      // Polling can itself queue work, so the queue is looked at once more before the thread
      // counts as idle.
      CurrentHost().PollEvents();
      if (ThisThreadQueue().PendingCount() == 0) return;
    }
  }
  ADD_FAILURE() << "the interface thread never ran out of work";
}

void* HandleOf(const CWnd& window) { return window.NativeHandle(); }

void* ControlHandle(const CWnd& window, int controlId) {
  const CWnd* control = window.GetDlgItem(controlId);
  return control ? control->NativeHandle() : nullptr;
}

CWnd* ShownWindow(uint32_t templateId) {
  for (HWND hwnd : ThreadWindows()) {
    win32::DialogWindow* dialog = win32::DialogWindow::FromHandle(hwnd);
    if (dialog && dialog->Window() && dialog->Window()->TemplateId() == templateId && ::IsWindowVisible(hwnd))
      return dialog->Window();
  }
  return nullptr;
}

void* ShownSystemBox(const std::string& caption) {
  for (HWND hwnd : ThreadWindows()) {
    char name[16] = {};
    ::GetClassNameA(hwnd, name, sizeof name);
    // #32770 is the system's dialog class. Framework dialogs are ruled out by their DialogWindow,
    // so one with the same caption is not taken for a message box.
    if (std::string(name) == "#32770" && !win32::DialogWindow::FromHandle(hwnd) && ::IsWindowVisible(hwnd) &&
        TextOf(hwnd) == caption)
      return hwnd;
  }
  return nullptr;
}

std::string TextOf(void* hwnd) {
  char text[4096] = {};
  ::GetWindowTextA(static_cast<HWND>(hwnd), text, sizeof text);
  return text;
}

void ClickButton(void* button) {
  // BM_CLICK presses and releases the button as the mouse does, and the system sends
  // BN_CLICKED to its dialog.
  ::SendMessageA(static_cast<HWND>(button), BM_CLICK, 0, 0);
}

// --- Scripts -------------------------------------------------------------------------

WindowScript::WindowScript() {
  activeScript = this;
  // A timer without a window gets its id from the system, and that returned id is what the
  // destructor has to kill.
  timer_ = ::SetTimer(nullptr, 0, kScriptTickMs, [](HWND, UINT, UINT_PTR, DWORD) { Tick(); });
}

WindowScript::~WindowScript() {
  ::KillTimer(nullptr, timer_);
  // A script constructed later may have taken over, and its registration must stay.
  if (activeScript == this) activeScript = nullptr;
}

void WindowScript::WhenShown(uint32_t templateId, std::function<void(CWnd&)> action) {
  // An entry has either onWindow or onBox set; Tick tells the two kinds apart by whether onWindow
  // is empty.
  entries_.push_back(Entry{templateId, {}, std::move(action), {}, false});
}

void WindowScript::WhileBoxShown(const std::string& caption, std::function<bool(void*)> action) {
  entries_.push_back(Entry{0, caption, {}, std::move(action), false});
}

// Runs at most one action a tick: that of the first entry, in the order they were added, whose
// window shows.
void WindowScript::Tick() {
  WindowScript* script = activeScript;
  if (!script) return;
  for (auto it = script->entries_.begin(); it != script->entries_.end(); ++it) {
    if (it->running) continue;
    if (it->onWindow) {
      CWnd* window = ShownWindow(it->templateId);
      if (!window) continue;
      // Taken off first: the action may run a loop of its own, where the ticks go on.
      const std::function<void(CWnd&)> action = std::move(it->onWindow);
      script->entries_.erase(it);
      action(*window);
      // The erased entry's iterator is no longer valid, and the action may have changed the list,
      // so the walk cannot go on.
      return;
    }
    void* box = ShownSystemBox(it->caption);
    if (!box) continue;
    // An action that delivers messages itself gets no tick of its own meanwhile.
    it->running = true;
    // The action may add entries, and ticks inside it may erase others; a std::list keeps this
    // iterator valid through both.
    const bool done = it->onBox(box);
    it->running = false;
    if (done) script->entries_.erase(it);
    return;
  }
}

// --- Fixtures ------------------------------------------------------------------------

void Win32HostTest::SetUp() {
  ResetRunState();
  systemRoot = std::make_unique<testing::ScopedSystemRoot>();
  std::string why;
  host = win32::Win32Host::Start(&why);
  ASSERT_NE(host, nullptr) << why;
  SetHost(host.get());
  ResetFrameworkForTesting();
  watchdog = ::SetTimer(nullptr, 0, kWatchdogMs, WatchdogFired);
}

void Win32HostTest::TearDown() {
  ::KillTimer(nullptr, watchdog);
  // Pump uses the current host, so the last messages are delivered before the host is taken away.
  Pump();
  // Unregistered before it is destroyed, so that no one reaches a dead host through CurrentHost.
  SetHost(nullptr);
  host.reset();
  ResetFrameworkForTesting();
  ResetRunState();
}

void ProgramTest::SetUp() {
  Win32HostTest::SetUp();
  // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
  // asked for here.
  if (HasFatalFailure()) return;
  StoreDefaultOptions();
  tools::MachineSpec machineSpec;
  machineSpec.rom = tools::DefaultRomSpec(layout::Kind::Corvane);
  machine = std::make_unique<pagetest::EmulatedMachine>();
  ASSERT_TRUE(machine->Start(machineSpec));
  ASSERT_TRUE(pagetest::EnterProgramFolder(*machine, &programDir));
}

void ProgramTest::TearDown() {
  pagetest::LeaveProgramFolder();
  Win32HostTest::TearDown();
  // The machine outlives the base TearDown, whose Pump may still run the program's messages.
  machine.reset();
}

}  // namespace zentrel::ui::win32test
