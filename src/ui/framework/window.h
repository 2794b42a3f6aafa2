// CWnd: every window of the framework: dialogs, property sheets and pages, and the
// controls inside them. A window exists (IsWindow) between its creation from a
// template and DestroyWindow; the C++ object may live longer (a silent run builds
// page objects that never get a window). Messages reach a window through
// WindowProc: the message map first, then DefWindowProc.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32api/message_box.h"
#include "ui/framework/device_context.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/host.h"
#include "ui/framework/ui_types.h"
#include "ui/framework/window_messages.h"

namespace zentrel::ui {

class MessageQueue;

enum class WindowKind { None, TopLevel, PropertySheet, PropertyPage, Control };

struct MenuItem {
  UINT flags = 0;  // MF_STRING or MF_SEPARATOR
  UINT id = 0;
  std::string text;
};

// The system menu of a window: the host shows the items; choosing one sends
// WM_SYSCOMMAND with its id.
class CMenu {
 public:
  BOOL AppendMenu(UINT flags, UINT id = 0, std::string_view text = {});
  const std::vector<MenuItem>& Items() const { return items_; }
  // Only the system's own close entry (SC_CLOSE, and with it the frame's close button)
  // is greyed or enabled here; the previous state comes back as MF_GRAYED or MF_ENABLED,
  // -1 for any other entry.
  int EnableMenuItem(UINT id, UINT flags);
  bool CloseEnabled() const { return closeEnabled_; }

 private:
  friend class CWnd;
  void Changed();
  std::vector<MenuItem> items_;
  bool closeEnabled_ = true;
  CWnd* owner_ = nullptr;
};

// The state a control window holds (what the system keeps for a real control).
struct ListItem {
  std::string text;
  uintptr_t data = 0;
};
struct ControlState {
  const ControlTemplate* source = nullptr;  // its template entry
  int id = -1;
  ControlKind kind = ControlKind::StaticText;
  uint32_t style = 0;
  std::string text;
  int check = 0;  // BST_*
  // List boxes.
  std::vector<ListItem> items;
  int curSel = -1;
  int topIndex = 0;
  int horizontalExtent = 0;
  // Progress bars.
  int rangeMin = 0;
  int rangeMax = 100;
  int position = 0;
  int step = 10;
  void* native = nullptr;  // the host's handle of the control
};

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // --- Identity -----------------------------------------------------------------
  bool IsWindow() const { return created_; }
  HWND GetSafeHwnd() { return created_ ? this : nullptr; }
  WindowKind Kind() const { return kind_; }
  CWnd* GetParent() const { return parent_; }
  // The window that owns a top-level window (its parent, else the main window).
  CWnd* GetOwner() const { return owner_; }
  // A top-level window's new owner (a child window stands for its top-level window);
  // the owned window goes with its owner and stays above it.
  void SetOwner(CWnd* owner);
  // The top-level window this window is in (itself when it is one).
  CWnd* GetTopLevelWindow();
  int GetDlgCtrlID() const { return control_ ? control_->id : 0; }
  // The template this window was built from (null for sheets and controls).
  const DialogTemplate* Template() const { return template_; }
  uint32_t TemplateId() const { return template_ ? template_->id : 0; }
  // The control's state (controls only; a detached list box has its own).
  const ControlState* State() const { return control_; }
  // Child windows (pages of a sheet, a sheet in a dialog) and controls, in order.
  const std::vector<CWnd*>& ChildWindows() const { return childWindows_; }
  const std::vector<CWnd*>& Controls() const { return controls_; }
  bool IsDescendantOf(const CWnd* ancestor) const;
  bool IsModal() const { return modal_; }
  // The host's own handle for this window.
  // (for a control it is kept with the control's state, whichever object handles it).
  void* NativeHandle() const;
  void SetNativeHandle(void* native);
  platform::WindowHandle Handle() const { return created_ ? this : nullptr; }

  // --- Window state ---------------------------------------------------------------
  BOOL ShowWindow(int command);
  bool IsWindowVisible() const;   // this window and every ancestor visible
  bool IsShown() const;  // this window's (or control's) own visible flag
  BOOL IsIconic() const { return minimized_ ? TRUE : FALSE; }
  BOOL EnableWindow(BOOL enable = TRUE);
  bool IsWindowEnabled() const;
  void SetWindowText(std::string_view text);
  std::string GetWindowText() const;
  void UpdateWindow();
  BOOL RedrawWindow(const Rect* rect = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  void Invalidate(BOOL erase = TRUE);
  uint32_t GetStyle() const { return style_; }
  uint32_t GetExStyle() const { return exStyle_; }
  BOOL ModifyStyle(uint32_t remove, uint32_t add, UINT flags = 0);
  BOOL ModifyStyleEx(uint32_t remove, uint32_t add, UINT flags = 0);

  // Geometry in pixels: a top-level window's rectangle is on the screen, a child's
  // in its parent's client area. The host converts templates' dialog units with
  // its base units when the window is created.
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void MoveWindow(const Rect& rect, BOOL repaint = TRUE);
  void GetWindowRect(Rect* rect) const;  // screen coordinates
  void GetClientRect(Rect* rect) const;  // (0, 0, width, height)
  void ScreenToClient(Rect* rect) const;
  void ClientToScreen(Rect* rect) const;
  Rect WindowRect() const { return rect_; }  // as stored: parent-relative for children
  void MapDialogRect(Rect* rect) const;      // dialog units -> pixels of this window
  // Centres on the owner when it is visible, else on the screen.
  void CenterWindow(CWnd* alternateOwner = nullptr);
  bool IsCentred() const { return centred_; }

  HICON SetIcon(HICON icon, BOOL bigIcon);
  HICON GetIcon(BOOL bigIcon) const { return bigIcon ? bigIcon_ : smallIcon_; }
  // The system menu (null when the window has none: no WS_SYSMENU). `revert` is ignored.
  CMenu* GetSystemMenu(BOOL revert);
  const CMenu* SystemMenu() const { return systemMenu_.get(); }

  BOOL DestroyWindow();

  // --- Messages ---------------------------------------------------------------------
  // Calls the window procedure now, on this thread.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Queues the message for the window's thread; FALSE when the window does not exist.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Commands (WM_COMMAND): the command map; TRUE when handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // Timers produce WM_TIMER with the id in wParam for this window.
  uintptr_t SetTimer(uintptr_t id, UINT elapseMs);
  BOOL KillTimer(uintptr_t id);

  // --- Controls by id -----------------------------------------------------------------
  CWnd* GetDlgItem(int id) const;  // null when there is no such control
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int firstId, int lastId, int checkId);
  void SetDlgItemText(int id, std::string_view text);
  std::string GetDlgItemText(int id) const;
  BOOL EnableDlgItem(int id, BOOL enable);  // GetDlgItem(id)->EnableWindow, null-safe
  BOOL ShowDlgItem(int id, int command);    // GetDlgItem(id)->ShowWindow, null-safe
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Takes over control `id` of `parent` (the data exchange's DDX_Control): its
  // messages reach this object from now on. Lines a detached list box holds move in.
  virtual BOOL SubclassDlgItem(int id, CWnd* parent);

 protected:
  // The default handling of a message (the system's window procedure).
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // DefWindowProc of the message being handled now (MFC's Default()).
  LRESULT Default();

  // The message map. Handlers are tried before DefWindowProc; a command handler
  // takes the id of WM_COMMAND (any notification code unless given).
  void MapCommand(int id, std::function<void()> handler);
  void MapCommandCode(int id, uint16_t code, std::function<void()> handler);
  void MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);
  // Drops every handler (a destructor does it before the window goes).
  void ClearMessageMap();

  // Window creation for the framework's own classes.
  bool CreateFromTemplate(const DialogTemplate& source, CWnd* parent, WindowKind kind);
  bool CreateBare(WindowKind kind, CWnd* parent, std::string caption, Size sizeDialogUnits, uint32_t style,
                  uint32_t exStyle);
  void NotifyHost(WindowChange change);
  void NotifyControl(ControlChange change, int index = -1);
  // Called by DestroyWindow after WM_DESTROY and before the state goes away.
  virtual void OnWindowDestroyed() {}

  // Control state for control classes; a detached control may supply its own.
  ControlState* MutableState() { return control_; }
  void SetDetachedState(ControlState* state);

  const DialogTemplate* template_ = nullptr;
  bool modal_ = false;

 private:
  friend class FrameworkInternals;
  struct CommandEntry {
    int id;
    bool anyCode;
    uint16_t code;
    std::function<void()> handler;
  };
  struct CurrentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  void CreateControls();
  void DestroyControls();

  bool created_ = false;
  bool destroying_ = false;
  bool attached_ = false;  // a control window bound to its dialog's state
  ControlState* detachedState_ = nullptr;  // what a control object uses without a window
  WindowKind kind_ = WindowKind::None;
  CWnd* parent_ = nullptr;
  CWnd* owner_ = nullptr;
  ControlState* control_ = nullptr;
  std::vector<std::unique_ptr<ControlState>> ownedStates_;   // a dialog's controls' state
  std::vector<std::unique_ptr<CWnd>> defaultControls_;       // wrappers nobody subclassed
  std::vector<CWnd*> controls_;                              // current wrapper per control
  std::vector<CWnd*> childWindows_;
  std::vector<CWnd*> ownedWindows_;  // top-level windows this one owns
  std::shared_ptr<MessageQueue> queue_;
  std::string caption_;
  uint32_t style_ = 0;
  uint32_t exStyle_ = 0;
  bool visible_ = false;
  bool enabled_ = true;
  bool minimized_ = false;
  bool centred_ = false;
  Rect rect_;
  HICON bigIcon_ = 0;
  HICON smallIcon_ = 0;
  std::unique_ptr<CMenu> systemMenu_;
  void* native_ = nullptr;
  std::vector<CommandEntry> commands_;
  std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> messages_;
  std::vector<CurrentMessage> current_;
};

// The window behind a handle given to the platform layer (message-box owners);
// null when it is not a live window.
CWnd* FromHandle(platform::WindowHandle handle);
bool IsLiveWindow(const CWnd* window);

}  // namespace zentrel::ui
