#include "ui/win32/win32_host.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/win32api/message_box.h"
#include "ui/framework/message_queue.h"
#include "ui/framework/property_sheet.h"
#include "ui/win32/dialog_template_ex.h"
#include "ui/win32/dialog_window.h"
#include "ui/win32/file_dialog.h"
#include "ui/win32/hdc_dc.h"
#include "ui/win32/sheet_tabs.h"
#include "ui/win32/system_icons.h"
#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32 {
namespace {

constexpr char kHostWindowClass[] = "ZentrelHostWindow";
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT kIconMessage = WM_APP + 2;
constexpr UINT kShowMessage = WM_APP + 3;
constexpr UINT_PTR kSystemLoopTimer = 1;
// How often the framework's messages are looked at while the system's own loop runs.
constexpr UINT kSystemLoopMs = 20;

HWND Hwnd(void* h) { return static_cast<HWND>(h); }

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* host = reinterpret_cast<Win32Host*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (host && host->OnHostWindowMessage(message, wParam, lParam)) return 0;
  return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

// The nearest template up the window's parents: its font is the window's.
const DialogTemplate* FontSource(const CWnd& window) {
  for (const CWnd* w = &window; w; w = w->GetParent())
    if (const DialogTemplate* source = w->Template()) return source;
  return nullptr;
}

INT_PTR CALLBACK MeasuringProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The dialog manager's base units for a font: those of a dialog made with it.
DialogBaseUnits MeasureBaseUnits(const std::string& fontName, int pointSize) {
  DialogTemplate probe;
  probe.fontName = fontName;
  probe.fontPointSize = pointSize;
  probe.size = {4, 8};
  const std::vector<uint16_t> words = BuildDialogTemplateEx(probe, TemplateUse::TopLevel);
  HWND dialog = ::CreateDialogIndirectParamA(::GetModuleHandleA(nullptr),
                                             reinterpret_cast<LPCDLGTEMPLATEA>(words.data()), nullptr, MeasuringProc, 0);
  DialogBaseUnits units;
  if (!dialog) return units;
  RECT r{0, 0, 4, 8};
  if (::MapDialogRect(dialog, &r)) units = DialogBaseUnits{std::max(1L, r.right), std::max(1L, r.bottom)};
  ::DestroyWindow(dialog);
  return units;
}

}  // namespace

// --- The system's loops ------------------------------------------------------------

class Win32Host::SystemLoop {
 public:
  explicit SystemLoop(Win32Host& host) : host_(host) {
    if (host_.systemLoops_++ == 0) ::SetTimer(Hwnd(host_.messageWindow_), kSystemLoopTimer, kSystemLoopMs, nullptr);
  }
  ~SystemLoop() {
    if (--host_.systemLoops_ == 0) ::KillTimer(Hwnd(host_.messageWindow_), kSystemLoopTimer);
  }
  SystemLoop(const SystemLoop&) = delete;
  SystemLoop& operator=(const SystemLoop&) = delete;

 private:
  Win32Host& host_;
};

// --- Start and end ---------------------------------------------------------------------

std::unique_ptr<Win32Host> Win32Host::Start(std::string* why) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = HostWindowProc;
  windowClass.hInstance = ::GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kHostWindowClass;
  ::RegisterClassA(&windowClass);
  std::unique_ptr<Win32Host> host(new Win32Host());
  // A top-level window (not a message-only one): the notification area answers to it.
  HWND window = ::CreateWindowExA(0, kHostWindowClass, "Zentrel", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
  if (!window) {
    if (why) *why = "the system made no window (error " + std::to_string(::GetLastError()) + ")";
    return nullptr;
  }
  ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host.get()));
  host->messageWindow_ = window;
  host->wakeEvent_ = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  host->thread_ = ::GetCurrentThreadId();
  return host;
}

Win32Host::~Win32Host() {
  for (auto& [id, icon] : icons_) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = Hwnd(messageWindow_);
    data.uID = id;
    ::Shell_NotifyIconA(NIM_DELETE, &data);
  }
  sheets_.clear();
  dialogs_.clear();
  ::SetWindowLongPtrA(Hwnd(messageWindow_), GWLP_USERDATA, 0);
  ::DestroyWindow(Hwnd(messageWindow_));
  ::CloseHandle(static_cast<HANDLE>(wakeEvent_));
}

// --- Windows and controls ----------------------------------------------------------

void Win32Host::CreateWindowFor(CWnd& window) {
  switch (window.Kind()) {
    case WindowKind::TopLevel: {
      CWnd* owner = window.GetOwner() ? window.GetOwner()->GetTopLevelWindow() : nullptr;
      DialogWindow* dialog = DialogWindow::Create(window, owner ? owner->NativeHandle() : nullptr,
                                                  TemplateUse::TopLevel);
      if (!dialog) break;
      dialogs_[&window].reset(dialog);
      dialog->Place(true);
      // A window visible by its template shows once its initialisation is done.
      if (window.IsShown()) ::PostMessageA(Hwnd(messageWindow_), kShowMessage, reinterpret_cast<WPARAM>(&window), 0);
      break;
    }
    case WindowKind::PropertySheet: {
      auto* sheet = dynamic_cast<CPropertySheet*>(&window);
      void* parent = window.GetParent() ? window.GetParent()->NativeHandle() : nullptr;
      if (!sheet || !DialogWindow::FromHandle(parent)) break;
      if (SheetTabs* tabs = SheetTabs::Create(*sheet, parent)) sheets_[&window].reset(tabs);
      break;
    }
    case WindowKind::PropertyPage: {
      CWnd* parent = window.GetParent();
      auto sheet = parent ? sheets_.find(parent) : sheets_.end();
      // A page's dialog is a child of the dialog that holds its sheet.
      void* holder = sheet != sheets_.end() ? ::GetParent(Hwnd(sheet->second->Handle()))
                                            : (parent ? parent->NativeHandle() : nullptr);
      if (!holder) break;
      DialogWindow* dialog = DialogWindow::Create(window, holder, TemplateUse::Page);
      if (!dialog) break;
      dialogs_[&window].reset(dialog);
      if (sheet != sheets_.end())
        sheet->second->PlacePage(dialog->Handle());
      else
        dialog->Place(true);
      ::ShowWindow(Hwnd(dialog->Handle()), window.IsShown() ? SW_SHOWNA : SW_HIDE);
      break;
    }
    default: break;
  }
}

void Win32Host::DestroyWindowFor(CWnd& window) {
  for (auto it = icons_.begin(); it != icons_.end();) {
    if (it->second.hWnd != &window) {
      ++it;
      continue;
    }
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = Hwnd(messageWindow_);
    data.uID = it->first;
    ::Shell_NotifyIconA(NIM_DELETE, &data);
    it = icons_.erase(it);
  }
  if (auto sheet = sheets_.find(&window); sheet != sheets_.end()) {
    sheet->second->Detach();
    window.SetNativeHandle(nullptr);
    sheets_.erase(sheet);
  }
  if (auto dialog = dialogs_.find(&window); dialog != dialogs_.end()) {
    dialog->second->Detach();
    dialogs_.erase(dialog);
  }
}

void Win32Host::WindowChanged(CWnd& window, WindowChange change) {
  if (auto sheet = sheets_.find(&window); sheet != sheets_.end()) {
    SheetTabs& tabs = *sheet->second;
    if (change == WindowChange::ActivePage) tabs.SyncActivePage();
    if (change == WindowChange::Shown || change == WindowChange::Hidden || change == WindowChange::Geometry) {
      tabs.Place();
      // The pages made so far go with the tab's area.
      for (int i = 0; i < tabs.Sheet()->GetPageCount(); ++i)
        if (void* page = tabs.Sheet()->GetPage(i)->NativeHandle()) tabs.PlacePage(page);
    }
    return;
  }
  auto found = dialogs_.find(&window);
  if (found == dialogs_.end()) return;
  DialogWindow& dialog = *found->second;
  HWND hwnd = Hwnd(dialog.Handle());
  switch (change) {
    case WindowChange::Shown:
      if (dialog.IsTopLevel()) {
        ::ShowWindow(hwnd, SW_SHOW);
        ::SetForegroundWindow(hwnd);
      } else {
        ::ShowWindow(hwnd, SW_SHOWNA);
        ::SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
      break;
    case WindowChange::Hidden: ::ShowWindow(hwnd, SW_HIDE); break;
    case WindowChange::Caption:
    case WindowChange::Icon:
    case WindowChange::Style:
    case WindowChange::Enabled: dialog.SyncWindow(); break;
    case WindowChange::Geometry: {
      auto sheet = window.GetParent() ? sheets_.find(window.GetParent()) : sheets_.end();
      if (sheet != sheets_.end())
        sheet->second->PlacePage(hwnd);
      else
        dialog.Place(false);
      break;
    }
    case WindowChange::Redraw:
      ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      break;
    case WindowChange::ActivePage: break;
    case WindowChange::Minimized: ::ShowWindow(hwnd, SW_MINIMIZE); break;
    case WindowChange::Restored: ::ShowWindow(hwnd, SW_RESTORE); break;
    case WindowChange::SystemMenu: dialog.SyncSystemMenu(); break;
    case WindowChange::Owner: {
      CWnd* owner = window.GetOwner() ? window.GetOwner()->GetTopLevelWindow() : nullptr;
      ::SetWindowLongPtrA(hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner ? owner->NativeHandle() : nullptr));
      break;
    }
  }
}

void Win32Host::ControlChanged(CWnd& control, ControlChange change, int index) {
  CWnd* parent = control.GetParent();
  auto found = parent ? dialogs_.find(parent) : dialogs_.end();
  if (found != dialogs_.end()) found->second->ControlChanged(control, change, index);
}

void Win32Host::ModalLoopStarting(CWnd& dialog) {
  // As the system's own modal dialogs do: the owner takes no input meanwhile.
  CWnd* owner = dialog.GetOwner() ? dialog.GetOwner()->GetTopLevelWindow() : nullptr;
  HWND ownerHwnd = owner ? Hwnd(owner->NativeHandle()) : nullptr;
  if (ownerHwnd && ::IsWindowEnabled(ownerHwnd)) {
    ::EnableWindow(ownerHwnd, FALSE);
    disabledOwners_[&dialog] = ownerHwnd;
  }
  if (void* hwnd = dialog.NativeHandle(); hwnd && ::IsWindowVisible(Hwnd(hwnd))) ::SetForegroundWindow(Hwnd(hwnd));
}

void Win32Host::ModalLoopEnded(CWnd& dialog) {
  auto it = disabledOwners_.find(&dialog);
  if (it == disabledOwners_.end()) return;
  // Enabled before the dialog goes, so that the owner becomes the active window again.
  if (::IsWindow(Hwnd(it->second))) ::EnableWindow(Hwnd(it->second), TRUE);
  disabledOwners_.erase(it);
}

// --- Waiting -------------------------------------------------------------------------

bool Win32Host::TakePasswordKey(const void* message) {
  const auto& m = *static_cast<const ::MSG*>(message);
  if (m.message != WM_KEYDOWN && m.message != WM_KEYUP && m.message != WM_CHAR) return false;
  DialogWindow* dialog = DialogWindow::FromHandle(::GetParent(m.hwnd));
  CWnd* control = dialog ? dialog->ControlOf(m.hwnd) : nullptr;
  const ControlState* state = control ? control->State() : nullptr;
  if (!state || state->kind != ControlKind::Edit || !(state->style & style::kEditPassword)) return false;
  // Tab, Return and Escape belong to the dialog.
  const WPARAM key = m.wParam;
  if (m.message == WM_CHAR ? (key == '\t' || key == '\r' || key == 27)
                           : (key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE))
    return false;
  if (m.message == WM_KEYDOWN) {
    const auto scanCode = static_cast<uint8_t>((m.lParam >> 16) & 0xFF);
    const bool extended = ((m.lParam >> 24) & 1) != 0;
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    WORD produced = 0;
    const char character =
        ::ToAscii(static_cast<UINT>(key), scanCode, keys, &produced, 0) == 1 ? static_cast<char>(produced & 0xFF) : 0;
    host_input::Key(*control, static_cast<uint8_t>(key), scanCode, extended, character);
  }
  // The release and the character went with the press.
  return true;
}

bool Win32Host::DispatchPending() {
  // Loops nest as the system's do: a message handled here may run a modal loop whose
  // waits dispatch the next ones.
  bool any = false;
  ::MSG m;
  while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    any = true;
    if (TakePasswordKey(&m)) continue;
    // The dialog manager's keys (Tab, Return, Escape, mnemonics) in the program's dialogs.
    HWND root = m.hwnd ? ::GetAncestor(m.hwnd, GA_ROOT) : nullptr;
    if (root && DialogWindow::FromHandle(root) && ::IsDialogMessageA(root, &m)) continue;
    ::TranslateMessage(&m);
    ::DispatchMessageA(&m);
  }
  return any;
}

void Win32Host::FollowUserState() {
  for (auto& [window, dialog] : dialogs_) dialog->ReportListScrolling();
  // A tab the framework did not take (a page that kept the focus) shows its page again.
  for (auto& [window, tabs] : sheets_) tabs->SyncActivePage();
}

void Win32Host::WaitForEvents(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (DispatchPending()) return;
  FollowUserState();
  DWORD timeout = INFINITE;
  if (deadline) {
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Now()).count();
    timeout = remaining <= 0 ? 0 : static_cast<DWORD>(std::min<int64_t>(remaining, INT_MAX));
  }
  HANDLE wake = static_cast<HANDLE>(wakeEvent_);
  ::MsgWaitForMultipleObjectsEx(1, &wake, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  DispatchPending();
}

void Win32Host::Wake() {
  // Any thread.
  ::SetEvent(static_cast<HANDLE>(wakeEvent_));
  if (systemLoops_ > 0) ::PostMessageA(Hwnd(messageWindow_), kWakeMessage, 0, 0);
}

void Win32Host::PollEvents() {
  // Only the interface thread's peeks deliver its windows' messages. They do so inside
  // the system's own loop too: a framework handler that polls there (the flash
  // sequence's wait) would otherwise keep the box it runs in from painting.
  if (::GetCurrentThreadId() != thread_) return;
  DispatchPending();
}

bool Win32Host::OnHostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
    case kWakeMessage:
      if (message == WM_TIMER && wParam != kSystemLoopTimer) return false;
      // Once at a time: a framework message handled here may poll, and its peeks
      // deliver the next ticks.
      if (systemLoops_ > 0 && !pumpingInSystemLoop_) {
        pumpingInSystemLoop_ = true;
        while (PumpOneMessage(nullptr)) {
        }
        pumpingInSystemLoop_ = false;
      }
      return true;
    case kShowMessage: {
      auto dialog = dialogs_.find(reinterpret_cast<CWnd*>(wParam));
      if (dialog != dialogs_.end() && dialog->second->Window() && dialog->second->Window()->IsShown()) {
        ::ShowWindow(Hwnd(dialog->second->Handle()), SW_SHOW);
        ::SetForegroundWindow(Hwnd(dialog->second->Handle()));
      }
      return true;
    }
    case kIconMessage: {
      auto icon = icons_.find(static_cast<uint32_t>(wParam));
      const auto mouse = static_cast<uint32_t>(LOWORD(static_cast<uintptr_t>(lParam)));
      if (icon != icons_.end() && (icon->second.uFlags & NIF_MESSAGE) &&
          (mouse == WM_LBUTTONUP || mouse == WM_LBUTTONDBLCLK || mouse == WM_RBUTTONUP))
        host_input::NotifyIconEvent(icon->second, mouse);
      return true;
    }
    default: return false;
  }
}

// --- Boxes and dialogs ---------------------------------------------------------------

void* Win32Host::OwnerHandleOf(CWnd* owner) const {
  CWnd* top = owner ? owner->GetTopLevelWindow() : nullptr;
  if (top && top->NativeHandle()) return top->NativeHandle();
  // No owner given: over the program's active window, if there is one.
  HWND active = ::GetActiveWindow();
  return DialogWindow::FromHandle(active) ? active : nullptr;
}

int Win32Host::MessageBox(CWnd* owner, std::string_view text, std::string_view caption, unsigned style) {
  const std::string body(text);
  const std::string title(caption);
  int answer = 0;
  {
    SystemLoop loop(*this);
    answer = ::MessageBoxA(Hwnd(OwnerHandleOf(owner)), body.c_str(), title.c_str(), style);
  }
  return answer != 0 ? answer : platform::SafeAnswer(style);
}

bool Win32Host::FileOpenDialog(CWnd* owner, const FileDialogRequest& request, std::string* path) {
  SystemLoop loop(*this);
  return RunFileDialog(OwnerHandleOf(owner), request, path);
}

// --- Drawing and measuring -----------------------------------------------------------

std::unique_ptr<CDC> Win32Host::CreateClientDC(CWnd& window) {
  CWnd* holder = &window;
  while (holder && !DialogWindow::FromHandle(holder->NativeHandle())) holder = holder->GetParent();
  DialogWindow* dialog = holder ? DialogWindow::FromHandle(holder->NativeHandle()) : nullptr;
  if (!dialog) return nullptr;
  HWND hwnd = Hwnd(window.NativeHandle() ? window.NativeHandle() : dialog->Handle());
  return std::make_unique<HdcDC>(::GetDC(hwnd), dialog->Font(), hwnd);
}

COLORREF Win32Host::SysColor(int index) { return static_cast<COLORREF>(::GetSysColor(index)); }

int Win32Host::SystemMetric(int index) { return ::GetSystemMetrics(index); }

DialogBaseUnits Win32Host::BaseUnits(const CWnd& window) {
  const DialogTemplate* source = FontSource(window);
  const DialogTemplate fallback;
  if (!source) source = &fallback;
  const auto key = std::make_pair(source->fontName, source->fontPointSize);
  auto it = baseUnits_.find(key);
  if (it == baseUnits_.end()) it = baseUnits_.emplace(key, MeasureBaseUnits(key.first, key.second)).first;
  return it->second;
}

Size Win32Host::ScreenSize() {
  RECT area{0, 0, 1024, 768};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  return Size{area.right - area.left, area.bottom - area.top};
}

void Win32Host::MessageBeep(unsigned type) { ::MessageBeep(type); }

bool Win32Host::NotifyIcon(uint32_t action, const NotifyIconData& data) {
  NOTIFYICONDATAA system{};
  system.cbSize = sizeof system;
  system.hWnd = Hwnd(messageWindow_);
  system.uID = data.uID;
  if (action == NIM_DELETE) {
    icons_.erase(data.uID);
    return ::Shell_NotifyIconA(NIM_DELETE, &system) != FALSE;
  }
  if (action != NIM_ADD && action != NIM_MODIFY) return false;
  NotifyIconData& record = icons_[data.uID];
  if (action == NIM_ADD) record = data;
  record.hWnd = data.hWnd ? data.hWnd : record.hWnd;
  record.uFlags |= data.uFlags;
  if (data.uFlags & NIF_MESSAGE) record.uCallbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) record.hIcon = data.hIcon;
  if (data.uFlags & NIF_TIP) std::memcpy(record.szTip, data.szTip, sizeof record.szTip);
  // The callbacks come to the host's window, which hands them to the owner.
  system.uFlags = (data.uFlags & (NIF_ICON | NIF_TIP)) | NIF_MESSAGE;
  system.uCallbackMessage = kIconMessage;
  if (data.uFlags & NIF_ICON) system.hIcon = static_cast<::HICON>(SystemIconOf(data.hIcon));
  if (data.uFlags & NIF_TIP) std::memcpy(system.szTip, data.szTip, std::min(sizeof system.szTip, sizeof data.szTip));
  system.szTip[sizeof system.szTip - 1] = '\0';
  // The record stays either way: a notification area that comes later takes the icon
  // from the next change.
  return ::Shell_NotifyIconA(action, &system) != FALSE;
}

}  // namespace zentrel::ui::win32
