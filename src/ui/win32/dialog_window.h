// The system dialog of a framework window made from a template (a top-level dialog
// or a property page): made with CreateDialogIndirectParamA from the template's
// DLGTEMPLATEEX, its controls the real controls of the system, each the native handle
// of its framework control. The dialog procedure turns what the user does into the
// framework's host input; the framework's changes come back through Sync calls.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/framework/window.h"
#include "ui/win32/dialog_template_ex.h"

namespace zentrel::ui::win32 {

class SheetTabs;

class DialogWindow {
 public:
  // Null when the system refused the dialog. `parent` is the owner's window for a
  // top-level dialog, the dialog holding the sheet for a page.
  static DialogWindow* Create(CWnd& window, void* parent, TemplateUse use);
  ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // The record of a dialog the host made (null for any other window).
  static DialogWindow* FromHandle(void* hwnd);

  void* Handle() const { return hwnd_; }
  CWnd* Window() const { return window_; }
  bool IsTopLevel() const { return use_ == TemplateUse::TopLevel; }
  void* Font() const;
  // The framework window goes: no more input reaches it.
  void Detach();

  // The framework control a system control stands for (null when none).
  CWnd* ControlOf(void* controlHwnd) const;
  void ControlChanged(CWnd& control, ControlChange change, int index);
  // Caption, icon, enabled state and topmost as the framework holds them.
  void SyncWindow();
  // The framework's geometry: a top-level window's client area at its place on the
  // screen (centred on its owner when the framework centred it), a child's rectangle
  // in its parent.
  void Place(bool justMade);
  // The system menu: the system's entries and then the framework's.
  void SyncSystemMenu();
  // What the user changed that the system reports to nobody: the line a list box
  // scrolled to.
  void ReportListScrolling();
  // The dialog procedure's part: true when the message was handled (*result answers it).
  bool HandleMessage(void* hwnd, UINT message, WPARAM wParam, LPARAM lParam, intptr_t* result);

 private:
  DialogWindow(CWnd& window, TemplateUse use) : window_(&window), use_(use) {}
  void OnCommand(WPARAM wParam, LPARAM lParam);
  void AttachControls();
  void WidenToLabel(void* controlHwnd);
  void KeepInsideGroupFrames();
  void SyncControl(CWnd& control);
  void ReloadList(void* hwnd, const ControlState& state);

  CWnd* window_;
  TemplateUse use_;
  void* hwnd_ = nullptr;
  struct Control {
    const ControlState* state;
    void* hwnd;
  };
  std::vector<Control> controls_;
  int syncing_ = 0;  // the host sets a control: its notifications are no user's doing
};

}  // namespace zentrel::ui::win32
