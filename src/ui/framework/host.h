// The Host: whatever actually shows the framework's windows (Qt, the terminal, a
// test host). The framework tells the host what changed; the host tells the
// framework what the user did by posting framework messages (HostInput below).
// Every call into the host happens on the interface thread, except Wake(): the
// framework sends a call made on another thread there (interface_thread.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/framework/device_context.h"
#include "ui/framework/ui_types.h"

namespace zentrel::ui {

class CWnd;

enum class WindowChange {
  Shown,         // became visible (IsWindowVisible)
  Hidden,
  Caption,       // GetWindowText
  Geometry,      // WindowRect / centred
  Style,         // GetStyle / GetExStyle
  Icon,          // GetIcon(ICON_BIG / ICON_SMALL)
  SystemMenu,    // SystemMenuItems
  Redraw,        // repaint the whole window now (RedrawWindow, UpdateWindow, Invalidate)
  ActivePage,    // a property sheet changed its active page
  Enabled,
  Minimized,     // ShowWindow(SW_MINIMIZE)
  Restored,
  Owner,         // SetOwner: the window now belongs over another one
};

enum class ControlChange {
  Text,
  Check,
  Enabled,
  Visible,
  Style,
  ListInserted,     // index: the new item
  ListDeleted,      // index: the item removed
  ListReset,
  ListSelection,
  ListTopIndex,
  ListExtent,
  ListItemData,     // index: the item
  ProgressRange,
  ProgressPosition, // set (PBM_SETPOS, PBM_DELTAPOS)
  ProgressStep,     // stepped (PBM_STEPIT), wrapping at the end of the range
  DefaultButton,    // DM_SETDEFID changed the dialog's default push button
  Redraw,
};

struct FileFilter {
  std::string description;  // as written, spaces kept
  std::string pattern;      // as written, spaces kept; patterns separated by ';'
};

struct FileDialogRequest {
  bool open = true;
  std::string defaultExtension;
  std::string initialFileName;
  uint32_t flags = 0;         // OFN_*, the caller's and the framework's own
  std::string filterText;     // the "desc|pattern||" text as given
  std::vector<FileFilter> filters;
};

struct NotifyIconData {
  uint32_t cbSize = 488;
  CWnd* hWnd = nullptr;
  uint32_t uID = 0;
  uint32_t uFlags = 0;          // NIF_*
  uint32_t uCallbackMessage = 0;
  HICON hIcon = 0;
  char szTip[128] = {};
};

// What a message box's style asks for: its buttons (IDOK, IDCANCEL, IDYES, IDNO in
// the order shown), its icon and whether it stays on top.
enum class BoxIcon { None, Error, Question, Warning, Information };
struct BoxDescription {
  std::vector<int> buttons;
  BoxIcon icon = BoxIcon::None;
  bool topmost = false;
};
BoxDescription DescribeBox(unsigned style);
// "OK", "Cancel", "Yes", "No" ("" for another id).
const char* ButtonText(int id);

// Dialog base units: the average character width and the character height in
// pixels of the dialog's font. A dialog unit is a quarter of the width and an
// eighth of the height.
struct DialogBaseUnits {
  int x = 6;
  int y = 13;
};

class Host {
 public:
  virtual ~Host() = default;

  // Windows. Create comes after the window's controls exist and before WM_INITDIALOG;
  // Destroy before they go. Windows are created hidden unless their style says visible.
  virtual void CreateWindowFor(CWnd& window) { (void)window; }
  virtual void DestroyWindowFor(CWnd& window) { (void)window; }
  virtual void WindowChanged(CWnd& window, WindowChange change) { (void)window; (void)change; }
  // `control` is the control's window; its parent is control.GetParent().
  virtual void ControlChanged(CWnd& control, ControlChange change, int index) {
    (void)control; (void)change; (void)index;
  }
  // A modal window is initialised and shown and its loop is about to run / has ended.
  virtual void ModalLoopStarting(CWnd& dialog) { (void)dialog; }
  virtual void ModalLoopEnded(CWnd& dialog) { (void)dialog; }

  // The interface thread has nothing to do: block until Wake(), a host event or the
  // deadline (the next timer). The default blocks on the interface thread's queue.
  virtual void WaitForEvents(std::optional<std::chrono::steady_clock::time_point> deadline);
  // Called from any thread when a message was posted; the default wakes the queue.
  virtual void Wake() {}
  // PeekMessage lets the host deliver what it has pending (input, repaints) without
  // waiting, as the system does while a busy loop peeks; so a window stays alive
  // while the interface thread polls. The default has nothing to deliver.
  virtual void PollEvents() {}

  // Boxes and dialogs; both block until answered (a host may run a nested framework
  // loop meanwhile with RunMessageLoopUntil).
  virtual int MessageBox(CWnd* owner, std::string_view text, std::string_view caption, unsigned style);
  // True and the full path when the user chose a file; false when cancelled.
  virtual bool FileOpenDialog(CWnd* owner, const FileDialogRequest& request, std::string* path) {
    (void)owner; (void)request; (void)path;
    return false;
  }

  // Drawing and measuring. A client context measures text in pixels of the window's
  // font; null when the host cannot measure (the framework then measures 0).
  virtual std::unique_ptr<CDC> CreateClientDC(CWnd& window) { (void)window; return nullptr; }
  virtual COLORREF SysColor(int index);
  virtual int SystemMetric(int index);
  virtual DialogBaseUnits BaseUnits(const CWnd& window) { (void)window; return {}; }
  virtual Size ScreenSize() { return {1024, 768}; }

  virtual void MessageBeep(unsigned type) { (void)type; }
  virtual bool NotifyIcon(uint32_t action, const NotifyIconData& data) { (void)action; (void)data; return true; }
};

// Which host a run uses: ZENTREL_UI ("qt" or "terminal", any case) decides; without
// it the terminal for a silent run, else Qt when a display is there (DISPLAY or
// WAYLAND_DISPLAY not empty), else the terminal. The caller passes the environment's
// values; Qt chosen still falls back to the terminal when its module or the display
// cannot serve.
enum class HostKind { Qt, Terminal };
HostKind ChooseHostKind(const char* zentrelUi, const char* display, const char* waylandDisplay, bool silentRun);

// Installs the host for the process (null restores the built-in headless host) and
// makes it the handler of platform::MessageBoxA. Returns the previous host.
Host* SetHost(Host* host);
Host& CurrentHost();

// What a host does when the user acts. Clicks and keys are posted, so the framework
// handles them in its own loop, in order.
namespace host_input {
// A click on a button (BM_CLICK posted to the control). Ignored when disabled or hidden.
void Click(CWnd& control);
// The user edited the text of an edit control: the text is stored without echo to
// the host, and EN_CHANGE goes to the parent.
void SetEditText(CWnd& control, std::string text);
// The user selected a line of a list box (-1: none); LBN_SELCHANGE goes to the parent
// when the list notifies.
void SelectListItem(CWnd& control, int index);
// The user scrolled a list box so that line `topIndex` is the first one in view
// (LB_GETTOPINDEX answers it from now on; nothing is echoed to the host).
void ScrollList(CWnd& control, int topIndex);
// One key: WM_KEYDOWN with the character TranslateMessage turns into WM_CHAR, then
// WM_KEYUP; set-1 scan code (and the extended flag) in the key data.
void Key(CWnd& target, uint8_t virtualKey, uint8_t scanCode, bool extended, char character);
// A line of characters typed as a PC keyboard sends them (see keyboard.h).
void TypeText(CWnd& target, std::string_view text);
// The window was closed by its frame (WM_SYSCOMMAND SC_CLOSE).
void Close(CWnd& window);
// The user minimised or restored the window.
void SetMinimized(CWnd& window, bool minimized);
// The user chose a tab of a property sheet.
void SelectPage(CWnd& sheet, int index);
// The user chose an entry of the window's system menu.
void SystemCommand(CWnd& window, uint32_t commandId);
// The notification-area icon was acted on: posts its callback message to the owner.
void NotifyIconEvent(const NotifyIconData& icon, uint32_t mouseMessage);
}  // namespace host_input

// Painting entry points for hosts: the window is asked to paint itself (WM_PAINT)
// into `dc`, or an owner-drawn list item is drawn (the list's DrawItem).
void PaintWindow(CWnd& window, CDC& dc);
// Draws item `index` of an owner-drawn list box into `dc` inside `rect`; `state`
// carries ODS_SELECTED / ODS_FOCUS. -1 draws an empty list's focus item.
void PaintListItem(CWnd& listControl, int index, UINT state, const Rect& rect, CDC& dc);

}  // namespace zentrel::ui
