/*
 * Connects the framework to whichever host is current and keeps the state shared between windows.
 * Calls for colours, metrics, boxes and tray icons go through WithHost to that host, or to a
 * headless default. A mutex-guarded registry of live windows lets handles be checked before use,
 * and a per-thread stack links a window being painted to its context. In the other direction,
 * host_input turns user actions into messages; most are posted, while edit and list changes update
 * the control's state and notify its parent at once.
 */
#include "ui/framework/framework.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "ui/framework/framework_internals.h"
#include "ui/framework/interface_thread.h"

namespace zentrel::ui {
namespace {

// Without a host: nothing is shown, boxes print and take their safe answer.
class HeadlessHost : public Host {};

HeadlessHost headlessHost;
// Never null: without a host of its own the program uses the headless one, so CurrentHost can
// dereference it unchecked.
std::atomic<Host*> currentHost{&headlessHost};

// Routes platform::MessageBoxA to the host in use.
class MessageBoxBridge : public platform::MessageBoxHandler {
 public:
  int ShowMessageBox(platform::WindowHandle owner, std::string_view text, std::string_view caption,
                     unsigned style) override {
    // A box asked for on another thread (the flash worker's) shows on the interface
    // thread; the asking thread waits for its answer.
    return WithHost([&](Host& host) { return host.MessageBox(FromHandle(owner), text, caption, style); });
  }
};
MessageBoxBridge bridge;

std::mutex registryMutex;
std::unordered_set<const CWnd*>& Registry() {
  // Built on first use, so a window registered during static initialisation finds it ready.
  static std::unordered_set<const CWnd*> live;
  return live;
}

CWnd* mainWindow = nullptr;

struct PaintingNow {
  const CWnd* window;
  CDC* dc;
};
// A stack, because painting one window can start the painting of another on the same thread.
thread_local std::vector<PaintingNow> painting;

}  // namespace

// --- Host defaults -------------------------------------------------------------------

void Host::WaitForEvents(std::optional<std::chrono::steady_clock::time_point> deadline) {
  // The default host has no event source of its own, so a post to the queue or the deadline ends
  // the wait.
  ThisThreadQueue().WaitForPost(deadline);
}

int Host::MessageBox(CWnd*, std::string_view text, std::string_view caption, unsigned style) {
  std::string buttons;
  // An OK/Cancel box adds "[OK] [Cancel]" to the printed line.
  for (int id : DescribeBox(style).buttons) buttons += std::string(buttons.empty() ? "" : " ") + "[" + ButtonText(id) + "]";
  // A string_view need not end in a zero byte, so the lengths are passed explicitly.
  std::fprintf(stderr, "[%.*s] %.*s %s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data(), buttons.c_str());
  return platform::SafeAnswer(style);
}

COLORREF Host::SysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(0xFF, 0xFF, 0xFF);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0x00, 0x78, 0xD7);
    case COLOR_HIGHLIGHTTEXT: return RGB(0xFF, 0xFF, 0xFF);
    case COLOR_BTNFACE: return RGB(0xF0, 0xF0, 0xF0);
    default: return RGB(0, 0, 0);
  }
}

int Host::SystemMetric(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON: return 32;
    default: return 0;
  }
}

// Button type and icon are separate fields of the style, each cut out with its own mask. A button
// type not listed here gets a single OK.
BoxDescription DescribeBox(unsigned style) {
  BoxDescription box;
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: box.buttons = {IDOK, IDCANCEL}; break;
    case MB_YESNOCANCEL: box.buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: box.buttons = {IDYES, IDNO}; break;
    default: box.buttons = {IDOK}; break;
  }
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: box.icon = BoxIcon::Error; break;
    case MB_ICONQUESTION: box.icon = BoxIcon::Question; break;
    case MB_ICONWARNING: box.icon = BoxIcon::Warning; break;
    case MB_ICONINFORMATION: box.icon = BoxIcon::Information; break;
    default: box.icon = BoxIcon::None; break;
  }
  box.topmost = (style & MB_TOPMOST) != 0;
  return box;
}

const char* ButtonText(int id) {
  switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "";
  }
}

// An explicit choice, in upper or lower case, beats even a silent run. Any other text is ignored
// and the choice falls through to the silent flag and then the displays; an empty variable counts
// as unset.
HostKind ChooseHostKind(const char* zentrelUi, const char* display, const char* waylandDisplay, bool silentRun) {
  auto set = [](const char* value) { return value && *value; };
  if (set(zentrelUi)) {
    std::string choice(zentrelUi);
    // tolower is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& c : choice) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (choice == "terminal") return HostKind::Terminal;
    if (choice == "qt") return HostKind::Qt;
  }
  // A silent run shows no window: it needs no display and loads no toolkit.
  if (silentRun) return HostKind::Terminal;
  return set(display) || set(waylandDisplay) ? HostKind::Qt : HostKind::Terminal;
}

// Null goes back to the headless host and removes the message box bridge. The headless host is
// reported as null, so the result can be passed back in later to restore the earlier state.
Host* SetHost(Host* host) {
  if (host) BindInterfaceThread();
  Host* previous = currentHost.exchange(host ? host : &headlessHost);
  platform::SetMessageBoxHandler(host ? &bridge : nullptr);
  return previous == &headlessHost ? nullptr : previous;
}

Host& CurrentHost() { return *currentHost.load(); }

// --- Live windows ----------------------------------------------------------------------

void RegisterLiveWindow(const CWnd* window) {
  std::lock_guard lock(registryMutex);
  Registry().insert(window);
}

void UnregisterLiveWindow(const CWnd* window) {
  std::lock_guard lock(registryMutex);
  Registry().erase(window);
}

// The callback runs with the registry locked, so the window cannot be unregistered between the
// check and the post. It must not create, destroy or look up windows through this registry: the
// mutex is not recursive and would deadlock.
bool WithLiveWindow(const CWnd* window, const std::function<void()>& post) {
  std::lock_guard lock(registryMutex);
  if (!Registry().count(window)) return false;
  post();
  return true;
}

// The answer holds only at the moment of the call; use WithLiveWindow when an action depends on
// it.
bool IsLiveWindow(const CWnd* window) {
  std::lock_guard lock(registryMutex);
  return Registry().count(window) != 0;
}

// The pointer is looked up by value and not dereferenced, so a handle to a window already gone
// yields null.
CWnd* FromHandle(platform::WindowHandle handle) {
  const CWnd* window = static_cast<const CWnd*>(handle);
  return window && IsLiveWindow(window) ? const_cast<CWnd*>(window) : nullptr;
}

// --- Application-wide calls ------------------------------------------------------------

CWnd* AfxGetMainWnd() { return mainWindow; }
void SetMainWnd(CWnd* window) { mainWindow = window; }
// Compares first, so the end of some other window leaves the main window set.
void ForgetMainWindow(const CWnd* window) {
  if (mainWindow == window) mainWindow = nullptr;
}

COLORREF GetSysColor(int index) {
  return WithHost([&](Host& host) { return host.SysColor(index); });
}
int GetSystemMetrics(int index) {
  return WithHost([&](Host& host) { return host.SystemMetric(index); });
}

BOOL MessageBeep(unsigned type) {
  WithHost([&](Host& host) { host.MessageBeep(type); });
  return TRUE;
}

BOOL Shell_NotifyIcon(uint32_t action, const NotifyIconData* data) {
  if (!data) return FALSE;
  return WithHost([&](Host& host) { return host.NotifyIcon(action, *data); }) ? TRUE : FALSE;
}

// The host in use and the registry of live windows are left as they are.
void ResetFrameworkForTesting() {
  mainWindow = nullptr;
  ThisThreadQueue().Clear();
  SetClockForTesting(nullptr);
  painting.clear();
}

// --- Painting --------------------------------------------------------------------------

CDC* CurrentPaintContext(const CWnd* window) {
  // Searched from the newest entry, so a nested paint of the same window gets its own context.
  for (auto it = painting.rbegin(); it != painting.rend(); ++it)
    if (it->window == window) return it->dc;
  return nullptr;
}

void PaintWindow(CWnd& window, CDC& dc) {
  if (!window.IsWindow()) return;
  // CPaintDC finds the context through this entry, so it has to be in place before WM_PAINT is
  // sent and removed once the handler returns.
  painting.push_back(PaintingNow{&window, &dc});
  window.SendMessage(WM_PAINT);
  painting.pop_back();
}

void PaintListItem(CWnd& listControl, int index, UINT state, const Rect& rect, CDC& dc) {
  auto* list = dynamic_cast<CListBox*>(&listControl);
  if (!list) return;
  DRAWITEMSTRUCT item;
  item.CtlID = static_cast<UINT>(list->GetDlgCtrlID());
  item.itemID = index;
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = state;
  item.hwndItem = list;
  item.hDC = &dc;
  item.rcItem = rect;
  // An index outside the list, such as -1, is still drawn but carries item data 0.
  item.itemData = index >= 0 && index < list->GetCount() ? list->GetItemData(index) : 0;
  list->DrawItem(&item);
}

// --- What hosts report of the user -------------------------------------------------------

namespace host_input {

// Posted, so the call returns before the click is handled and a dialog opened by it does not block
// the caller.
void Click(CWnd& control) { PostMessage(&control, BM_CLICK); }

void SetEditText(CWnd& control, std::string text) {
  ControlState* state = FrameworkInternals::StateOf(control);
  if (!state || !control.IsWindow()) return;
  // The text is stored before the parent is told, so its EN_CHANGE handler reads the new text.
  state->text = std::move(text);
  if (CWnd* parent = control.GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(state->id), EN_CHANGE),
                        reinterpret_cast<LPARAM>(&control));
}

void SelectListItem(CWnd& control, int index) {
  ControlState* state = FrameworkInternals::StateOf(control);
  if (!state || !control.IsWindow()) return;
  // -1 is accepted and clears the selection; with 3 items the valid range is -1 to 2.
  if (index < -1 || index >= static_cast<int>(state->items.size())) return;
  state->curSel = index;
  // Without the notify style the selection changes silently.
  if ((state->style & style::kListNotify) && control.GetParent())
    control.GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(state->id), LBN_SELCHANGE),
                                     reinterpret_cast<LPARAM>(&control));
}

void ScrollList(CWnd& control, int topIndex) {
  ControlState* state = FrameworkInternals::StateOf(control);
  if (!state || !control.IsWindow() || state->kind != ControlKind::ListBox) return;
  // With 5 items a request for 9 becomes 4. The max keeps the upper bound at 0 for an empty list,
  // since std::clamp is undefined when the bounds are reversed.
  const int last = std::max(0, static_cast<int>(state->items.size()) - 1);
  state->topIndex = std::clamp(topIndex, 0, last);
}

// Only the key-down carries the character; the key-up passes 0, so one keystroke does not deliver
// it twice.
void Key(CWnd& target, uint8_t virtualKey, uint8_t scanCode, bool extended, char character) {
  FrameworkInternals::PostKey(target, WM_KEYDOWN, virtualKey, MakeKeyData(scanCode, extended, false, false),
                              character);
  FrameworkInternals::PostKey(target, WM_KEYUP, virtualKey, MakeKeyData(scanCode, extended, true, true), 0);
}

void TypeText(CWnd& target, std::string_view text) {
  for (char c : text) {
    if (auto key = KeyStrokeForCharacter(c)) {
      Key(target, key->virtualKey, key->scanCode, key->extended, c);
    } else {
      // No key of a PC keyboard types it: the character alone, without a scan code.
      PostMessage(&target, WM_CHAR, static_cast<uint8_t>(c), MakeKeyData(0, false, false, false));
    }
  }
}

// Takes the system command route, as the window's own close button would, and does not destroy the
// window directly.
void Close(CWnd& window) { PostMessage(&window, WM_SYSCOMMAND, SC_CLOSE); }

void SetMinimized(CWnd& window, bool minimized) { FrameworkInternals::SetMinimized(window, minimized); }

void SelectPage(CWnd& sheet, int index) { PostMessage(&sheet, PSM_SETCURSEL, static_cast<WPARAM>(index)); }

void SystemCommand(CWnd& window, uint32_t commandId) { PostMessage(&window, WM_SYSCOMMAND, commandId); }

void NotifyIconEvent(const NotifyIconData& icon, uint32_t mouseMessage) {
  // The window receives its own callback message, with the icon's id in wParam and the mouse
  // message in lParam. An icon without a window is ignored.
  if (icon.hWnd) PostMessage(icon.hWnd, icon.uCallbackMessage, icon.uID, static_cast<LPARAM>(mouseMessage));
}

}  // namespace host_input

}  // namespace zentrel::ui
