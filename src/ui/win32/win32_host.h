// The Win32 host of the framework: every framework window made from a template is a
// real dialog of the system (built in memory from the template), a property sheet a
// tab control, message boxes MessageBoxA, the file dialog the system's common dialog,
// the notification-area icon Shell_NotifyIconA. The framework's loops wait in
// MsgWaitForMultipleObjectsEx on the thread's window messages and an event that
// Wake() sets from any thread; while the system runs a loop of its own (a message box,
// the file dialog), a timer of the host's window keeps the framework's messages going.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "ui/framework/host.h"

namespace zentrel::ui::win32 {

class DialogWindow;
class SheetTabs;

class Win32Host : public Host {
 public:
  // Null when the system makes no window for the program (no desktop).
  static std::unique_ptr<Win32Host> Start(std::string* why);
  ~Win32Host() override;
  Win32Host(const Win32Host&) = delete;
  Win32Host& operator=(const Win32Host&) = delete;

  void CreateWindowFor(CWnd& window) override;
  void DestroyWindowFor(CWnd& window) override;
  void WindowChanged(CWnd& window, WindowChange change) override;
  void ControlChanged(CWnd& control, ControlChange change, int index) override;
  void ModalLoopStarting(CWnd& dialog) override;
  void ModalLoopEnded(CWnd& dialog) override;

  void WaitForEvents(std::optional<std::chrono::steady_clock::time_point> deadline) override;
  void Wake() override;
  void PollEvents() override;

  int MessageBox(CWnd* owner, std::string_view text, std::string_view caption, unsigned style) override;
  bool FileOpenDialog(CWnd* owner, const FileDialogRequest& request, std::string* path) override;

  std::unique_ptr<CDC> CreateClientDC(CWnd& window) override;
  COLORREF SysColor(int index) override;
  int SystemMetric(int index) override;
  DialogBaseUnits BaseUnits(const CWnd& window) override;
  Size ScreenSize() override;
  void MessageBeep(unsigned type) override;
  bool NotifyIcon(uint32_t action, const NotifyIconData& data) override;

  // The host's own hidden window: the notification icons' callbacks and the wake-ups
  // during the system's loops reach it.
  void* MessageWindow() const { return messageWindow_; }
  // Handles the host window's messages; false for one it does not know.
  bool OnHostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  Win32Host() = default;
  // Delivers the thread's waiting window messages; true when there was one.
  bool DispatchPending();
  // A key for a password edit goes to the framework with its scan code, never to
  // the edit itself; true when the message was one of those.
  bool TakePasswordKey(const void* message);
  // The system's own loop runs (a box, the file dialog): the framework goes on meanwhile.
  class SystemLoop;
  void FollowUserState();
  void* OwnerHandleOf(CWnd* owner) const;

  void* messageWindow_ = nullptr;
  void* wakeEvent_ = nullptr;
  unsigned long thread_ = 0;
  std::atomic<int> systemLoops_{0};  // read by Wake() on any thread
  bool pumpingInSystemLoop_ = false;
  std::map<CWnd*, std::unique_ptr<DialogWindow>> dialogs_;
  std::map<CWnd*, std::unique_ptr<SheetTabs>> sheets_;
  std::map<std::pair<std::string, int>, DialogBaseUnits> baseUnits_;
  std::map<uint32_t, NotifyIconData> icons_;
  std::map<CWnd*, void*> disabledOwners_;  // by modal dialog: the owner window it disabled
};

}  // namespace zentrel::ui::win32
