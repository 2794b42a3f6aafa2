#include "ui/framework/window.h"

#include <algorithm>

#include "ui/framework/controls.h"
#include "ui/framework/framework.h"
#include "ui/framework/framework_internals.h"
#include "ui/framework/interface_thread.h"
#include "ui/framework/message_queue.h"

namespace zentrel::ui {
namespace {

// Rounds halves away from zero: 7 * 6 / 4 is 10.5 and gives (42 + 2) / 4 = 11, and -7 gives -11.
// The product is made in long long so that it cannot overflow int.
int Scale(int value, int units, int divisor) {
  // MulDiv's rounding, as MapDialogRect does it.
  const long long product = static_cast<long long>(value) * units;
  return static_cast<int>(product >= 0 ? (product + divisor / 2) / divisor : (product - divisor / 2) / divisor);
}

std::unique_ptr<CWnd> MakeControlWrapper(ControlKind kind) {
  switch (kind) {
    case ControlKind::ListBox: return std::make_unique<CListBox>();
    case ControlKind::Edit: return std::make_unique<CEdit>();
    case ControlKind::ProgressBar: return std::make_unique<CProgressCtrl>();
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
    case ControlKind::CheckBox:
    case ControlKind::AutoCheckBox:
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton:
    case ControlKind::GroupBox: return std::make_unique<CButton>();
    default: return std::make_unique<CStatic>();
  }
}

template <typename T>
void Erase(std::vector<T*>& list, const T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

BOOL CMenu::AppendMenu(UINT flags, UINT id, std::string_view text) {
  items_.push_back(MenuItem{flags, id, std::string(text)});
  Changed();
  return TRUE;
}

int CMenu::EnableMenuItem(UINT id, UINT flags) {
  if ((id & 0xFFF0) != SC_CLOSE) return -1;
  const int previous = closeEnabled_ ? static_cast<int>(MF_ENABLED) : static_cast<int>(MF_GRAYED);
  const bool enabled = (flags & MF_GRAYED) == 0;
  if (enabled != closeEnabled_) {
    closeEnabled_ = enabled;
    Changed();
  }
  return previous;
}

void CMenu::Changed() {
  if (owner_ && owner_->IsWindow()) WithHost([&](Host& host) { host.WindowChanged(*owner_, WindowChange::SystemMenu); });
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // The derived object is gone: its handlers must not run any more.
  commands_.clear();
  messages_.clear();
  if (kind_ == WindowKind::Control) {
    // A member control object outliving nothing: give the control back to the
    // dialog's own wrapper, which the dialog destroys with its window.
    if (attached_ && parent_) {
      for (size_t i = 0; i < parent_->controls_.size(); ++i) {
        if (parent_->controls_[i] != this) continue;
        for (auto& wrapper : parent_->defaultControls_) {
          // The wrapper with the same ControlState is the one SubclassDlgItem set aside. It takes
          // its slot back and is live again; otherwise controls_ would keep a pointer to this
          // dying object.
          if (FrameworkInternals::StateOf(*wrapper) == control_) {
            parent_->controls_[i] = wrapper.get();
            wrapper->created_ = true;
            RegisterLiveWindow(wrapper.get());
          }
        }
      }
      UnregisterLiveWindow(this);
      if (queue_) queue_->RemoveMessagesFor(this);
    }
    return;
  }
  // Virtual calls made from here reach the versions of CWnd, as the derived part is already
  // destroyed. A derived class that needs its own OnWindowDestroyed must call DestroyWindow in its
  // own destructor, as CPropertySheet does.
  DestroyWindow();
}

// A window counts as its own descendant. Owners are not followed, only parents.
bool CWnd::IsDescendantOf(const CWnd* ancestor) const {
  for (const CWnd* w = this; w; w = w->parent_)
    if (w == ancestor) return true;
  return false;
}

// A control's handle lives in the ControlState, so it survives when another object takes over the
// control.
void* CWnd::NativeHandle() const { return kind_ == WindowKind::Control && control_ ? control_->native : native_; }

void CWnd::SetNativeHandle(void* native) {
  if (kind_ == WindowKind::Control && control_)
    control_->native = native;
  else
    native_ = native;
}

// --- Creation and destruction -----------------------------------------------------

bool CWnd::CreateFromTemplate(const DialogTemplate& source, CWnd* parent, WindowKind kind) {
  if (created_) return false;
  // Set before CreateBare, which calls CreateControls, and that reads the template. Only the
  // pointer is kept, so the template must outlive the window.
  template_ = &source;
  if (!CreateBare(kind, parent, source.caption, source.size, source.style, source.exStyle)) return false;
  return true;
}

bool CWnd::CreateBare(WindowKind kind, CWnd* parent, std::string caption, Size sizeDialogUnits, uint32_t windowStyle,
                      uint32_t windowExStyle) {
  if (created_) return false;
  // A parent that has no window counts as none.
  if (parent && !parent->created_) parent = nullptr;
  kind_ = kind;
  caption_ = std::move(caption);
  style_ = windowStyle;
  exStyle_ = windowExStyle;
  visible_ = (windowStyle & style::kVisible) != 0;
  enabled_ = (windowStyle & style::kDisabled) == 0;
  minimized_ = false;
  centred_ = false;
  // Binds the window to the thread that creates it: its messages and timers go to this queue, and
  // its controls share it.
  queue_ = ThisThreadQueueShared();
  if (kind == WindowKind::TopLevel) {
    // A popup is owned, not parented: its owner is the given window, else the main window.
    parent_ = nullptr;
    owner_ = parent;
    if (!owner_) {
      CWnd* main = AfxGetMainWnd();
      owner_ = (main && main != this && main->created_) ? main : nullptr;
    }
    // The list is what makes an owner's DestroyWindow take this window along.
    if (owner_) owner_->ownedWindows_.push_back(this);
  } else {
    parent_ = parent;
    owner_ = parent;
    if (parent_) parent_->childWindows_.push_back(this);
  }
  created_ = true;
  // Comes after queue_ is set, because from here on PostKey on another thread may find the window
  // and use its queue.
  RegisterLiveWindow(this);
  Rect r{0, 0, sizeDialogUnits.cx, sizeDialogUnits.cy};
  MapDialogRect(&r);
  rect_ = r;
  if (kind == WindowKind::TopLevel) {
    const Size screen = WithHost([](Host& host) { return host.ScreenSize(); });
    // Centred on the screen: on 1920 x 1080 a window of 600 x 400 gets left 660 and top 340.
    rect_ = Rect::FromXYWH((screen.cx - r.Width()) / 2, (screen.cy - r.Height()) / 2, r.Width(), r.Height());
  }
  if (windowStyle & style::kSysMenu) {
    systemMenu_ = std::make_unique<CMenu>();
    systemMenu_->owner_ = this;
  }
  // The controls exist before the host is called, so CreateWindowFor can already find them.
  CreateControls();
  WithHost([&](Host& host) { host.CreateWindowFor(*this); });
  return true;
}

void CWnd::CreateControls() {
  if (!template_) return;
  for (const ControlTemplate& source : template_->controls) {
    // The state holds the id, style and text; the wrapper only points to it. This window owns
    // both, while controls_ names the object in charge of each control, which may be a member
    // object from outside.
    auto state = std::make_unique<ControlState>();
    state->source = &source;
    state->id = source.id;
    state->kind = source.kind;
    state->style = source.style;
    state->text = source.text;
    auto wrapper = MakeControlWrapper(source.kind);
    wrapper->kind_ = WindowKind::Control;
    wrapper->control_ = state.get();
    wrapper->attached_ = true;
    wrapper->created_ = true;
    wrapper->parent_ = this;
    wrapper->owner_ = this;
    wrapper->queue_ = queue_;
    Rect r = source.rect;
    MapDialogRect(&r);
    wrapper->rect_ = r;
    RegisterLiveWindow(wrapper.get());
    controls_.push_back(wrapper.get());
    defaultControls_.push_back(std::move(wrapper));
    ownedStates_.push_back(std::move(state));
  }
}

// Puts this object in the place of the control's present one. The old wrapper stays in
// defaultControls_ but is no longer live, ready for the destructor to put it back. FALSE when the
// parent has no window, this object already has one, or no control has the id.
BOOL CWnd::SubclassDlgItem(int id, CWnd* parent) {
  if (!parent || !parent->created_ || created_) return FALSE;
  for (auto& slot : parent->controls_) {
    if (!slot->control_ || slot->control_->id != id) continue;
    CWnd* previous = slot;
    kind_ = WindowKind::Control;
    control_ = previous->control_;
    attached_ = true;
    created_ = true;
    parent_ = parent;
    owner_ = parent;
    queue_ = parent->queue_;
    rect_ = previous->rect_;
    previous->created_ = false;
    UnregisterLiveWindow(previous);
    RegisterLiveWindow(this);
    slot = this;
    return TRUE;
  }
  return FALSE;
}

// Gives a control object a state of its own for the time without a window. While it is attached
// the dialog's state stays in use, and DestroyControls switches back to this one.
void CWnd::SetDetachedState(ControlState* state) {
  detachedState_ = state;
  if (!attached_) control_ = state;
}

void CWnd::DestroyControls() {
  // Each control hears WM_DESTROY (an owning list box frees its records there), then
  // loses its window; a member control object keeps working without one.
  const std::vector<CWnd*> controls = controls_;
  // Every control hears WM_DESTROY before the first one is detached, so a handler can still use
  // the other controls.
  for (CWnd* control : controls) control->SendMessage(WM_DESTROY);
  for (CWnd* control : controls) {
    UnregisterLiveWindow(control);
    if (queue_) {
      queue_->RemoveMessagesFor(control);
      queue_->KillTimersOf(control);
    }
    control->created_ = false;
    control->attached_ = false;
    control->parent_ = nullptr;
    control->owner_ = nullptr;
    // ownedStates_ is freed below, so the control must stop pointing into it: it gets its own
    // state, or null if it has none.
    control->control_ = control->detachedState_;
    if (control->detachedState_) control->kind_ = WindowKind::None;
  }
  // The states go last because the wrappers point to them. attached_ is already false, so the
  // wrappers' destructors do not reach back into this window.
  controls_.clear();
  defaultControls_.clear();
  ownedStates_.clear();
}

BOOL CWnd::DestroyWindow() {
  // destroying_ stops a second run when a WM_DESTROY handler, or a window going down with this
  // one, calls DestroyWindow again.
  if (!created_ || destroying_) return FALSE;
  if (kind_ == WindowKind::Control) return FALSE;  // controls go with their dialog
  destroying_ = true;
  SendMessage(WM_DESTROY);
  // Loops over copies, because each window erases itself from these lists as it is destroyed.
  // Owned windows and children go while this window still has its controls and its host window.
  for (CWnd* owned : std::vector<CWnd*>(ownedWindows_)) owned->DestroyWindow();
  for (CWnd* child : std::vector<CWnd*>(childWindows_)) child->DestroyWindow();
  DestroyControls();
  WithHost([&](Host& host) { host.DestroyWindowFor(*this); });
  // No longer live first, so that no thread can post to it after its messages went.
  UnregisterLiveWindow(this);
  if (queue_) {
    queue_->RemoveMessagesFor(this);
    queue_->KillTimersOf(this);
  }
  if (parent_) Erase(parent_->childWindows_, this);
  // A child also has owner_ set, to its parent, but was never put on the list of owned windows.
  if (owner_ && kind_ == WindowKind::TopLevel) Erase(owner_->ownedWindows_, this);
  ForgetMainWindow(this);
  // Called while created_, destroying_ and parent_ are still set, so an override can look at the
  // parent, and a DestroyWindow from it does nothing. After the resets below the same object can
  // be created again.
  OnWindowDestroyed();
  created_ = false;
  destroying_ = false;
  visible_ = false;
  minimized_ = false;
  parent_ = nullptr;
  owner_ = nullptr;
  systemMenu_.reset();
  native_ = nullptr;
  return TRUE;
}

void CWnd::SetOwner(CWnd* owner) {
  if (kind_ != WindowKind::TopLevel || !created_) return;
  // A control or child window given as owner stands for the top-level window it sits in, as only
  // such windows are owners here.
  if (owner) owner = owner->GetTopLevelWindow();
  if (owner && !owner->created_) owner = nullptr;
  if (owner == owner_ || owner == this) return;
  if (owner_) Erase(owner_->ownedWindows_, this);
  owner_ = owner;
  if (owner_) owner_->ownedWindows_.push_back(this);
  NotifyHost(WindowChange::Owner);
}

CWnd* CWnd::GetTopLevelWindow() {
  CWnd* top = this;
  while (top->parent_ && top->kind_ != WindowKind::TopLevel) top = top->parent_;
  return top;
}

// --- Window state ----------------------------------------------------------------------

void CWnd::NotifyHost(WindowChange change) {
  // Silent before creation and during destruction, when the host has no window to update. Controls
  // report through NotifyControl.
  if (created_ && !destroying_ && kind_ != WindowKind::Control)
    WithHost([&](Host& host) { host.WindowChanged(*this, change); });
}

void CWnd::NotifyControl(ControlChange change, int index) {
  if (kind_ != WindowKind::Control || !attached_ || !created_ || !parent_) return;
  if (parent_->destroying_ || !parent_->created_) return;
  WithHost([&](Host& host) { host.ControlChanged(*this, change, index); });
}

// Returns whether the window was visible before, not whether the call worked. The host is told
// only of real changes.
BOOL CWnd::ShowWindow(int command) {
  if (!created_) return FALSE;
  if (kind_ == WindowKind::Control) {
    const bool was = (control_->style & style::kVisible) != 0;
    const bool show = command != SW_HIDE;
    if (show != was) {
      control_->style = show ? (control_->style | style::kVisible) : (control_->style & ~style::kVisible);
      NotifyControl(ControlChange::Visible);
    }
    return was ? TRUE : FALSE;
  }
  const bool was = visible_;
  switch (command) {
    case SW_HIDE:
      visible_ = false;
      if (was) NotifyHost(WindowChange::Hidden);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      visible_ = true;
      // A hidden window is reported as shown first and then as minimised, so the host gets the two
      // changes in order.
      if (!was) NotifyHost(WindowChange::Shown);
      if (!minimized_) {
        minimized_ = true;
        NotifyHost(WindowChange::Minimized);
      }
      break;
    default:  // SW_SHOWNORMAL, SW_SHOW, SW_RESTORE
      visible_ = true;
      if (!was) NotifyHost(WindowChange::Shown);
      // SW_SHOW leaves a minimised window minimised; the other commands that end here restore it.
      if (minimized_ && command != SW_SHOW) {
        minimized_ = false;
        NotifyHost(WindowChange::Restored);
      }
      break;
  }
  return was ? TRUE : FALSE;
}

bool CWnd::IsShown() const {
  if (kind_ == WindowKind::Control) return created_ && control_ && (control_->style & style::kVisible) != 0;
  return visible_;
}

// The window and each of its parents must be visible. IsShown looks at the window's own flag
// alone, and a hidden owner does not matter to either.
bool CWnd::IsWindowVisible() const {
  if (!created_) return false;
  const bool own = kind_ == WindowKind::Control ? (control_->style & style::kVisible) != 0 : visible_;
  if (!own) return false;
  return parent_ ? parent_->IsWindowVisible() : true;
}

BOOL CWnd::EnableWindow(BOOL enable) {
  if (!created_) return FALSE;
  if (kind_ == WindowKind::Control) {
    const bool wasDisabled = (control_->style & style::kDisabled) != 0;
    // The two are equal just when the state changes: disabled and to be enabled (both true), or
    // enabled and to be disabled (both false).
    if (wasDisabled == static_cast<bool>(enable)) {
      control_->style = enable ? (control_->style & ~style::kDisabled) : (control_->style | style::kDisabled);
      NotifyControl(ControlChange::Enabled);
    }
    return wasDisabled ? TRUE : FALSE;
  }
  const bool wasDisabled = !enabled_;
  enabled_ = enable != 0;
  // enabled_ already has the new value here, so equality again means a change. The result tells
  // whether the window was disabled before.
  if (wasDisabled == enabled_) NotifyHost(WindowChange::Enabled);
  return wasDisabled ? TRUE : FALSE;
}

bool CWnd::IsWindowEnabled() const {
  if (!created_) return false;
  return kind_ == WindowKind::Control ? (control_->style & style::kDisabled) == 0 : enabled_;
}

void CWnd::SetWindowText(std::string_view text) {
  if (kind_ == WindowKind::Control && control_) {
    control_->text = std::string(text);
    NotifyControl(ControlChange::Text);
    return;
  }
  caption_ = std::string(text);
  NotifyHost(WindowChange::Caption);
}

std::string CWnd::GetWindowText() const {
  if (kind_ == WindowKind::Control && control_) return control_->text;
  return caption_;
}

void CWnd::UpdateWindow() { RedrawWindow(); }

BOOL CWnd::RedrawWindow(const Rect*, UINT) {
  if (!created_) return FALSE;
  if (kind_ == WindowKind::Control)
    NotifyControl(ControlChange::Redraw);
  else
    NotifyHost(WindowChange::Redraw);
  return TRUE;
}

void CWnd::Invalidate(BOOL) { RedrawWindow(); }

BOOL CWnd::ModifyStyle(uint32_t remove, uint32_t add, UINT) {
  if (!created_) return FALSE;
  if (kind_ == WindowKind::Control) {
    // Removing comes first, so a bit named in both masks ends up set.
    control_->style = (control_->style & ~remove) | add;
    NotifyControl(ControlChange::Style);
    return TRUE;
  }
  style_ = (style_ & ~remove) | add;
  NotifyHost(WindowChange::Style);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(uint32_t remove, uint32_t add, UINT) {
  if (!created_) return FALSE;
  exStyle_ = (exStyle_ & ~remove) | add;
  NotifyHost(WindowChange::Style);
  return TRUE;
}

BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
  if (!created_) return FALSE;
  Rect r = rect_;
  // A move keeps the size and a resize keeps the top left corner. Each flag leaves out its half,
  // and with both set the rectangle stays as it is and the host is not told.
  if (!(flags & SWP_NOMOVE)) r = Rect::FromXYWH(x, y, r.Width(), r.Height());
  if (!(flags & SWP_NOSIZE)) r = Rect::FromXYWH(r.left, r.top, cx, cy);
  if (r != rect_) {
    rect_ = r;
    centred_ = false;
    if (kind_ == WindowKind::Control)
      NotifyControl(ControlChange::Redraw);
    else
      NotifyHost(WindowChange::Geometry);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
  return TRUE;
}

void CWnd::MoveWindow(const Rect& rect, BOOL) {
  SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::GetWindowRect(Rect* rect) const {
  Rect r = rect_;
  // rect_ is relative to the parent, so each parent's corner is added: a control at 10 in a page
  // at 20 in a window at 300 is at 330 on the screen. A top-level window has no parent_, so its
  // owner's place is not added.
  for (const CWnd* p = parent_; p; p = p->parent_) {
    r.left += p->rect_.left;
    r.right += p->rect_.left;
    r.top += p->rect_.top;
    r.bottom += p->rect_.top;
  }
  *rect = r;
}

void CWnd::GetClientRect(Rect* rect) const { *rect = Rect{0, 0, rect_.Width(), rect_.Height()}; }

void CWnd::ScreenToClient(Rect* rect) const {
  Rect own;
  GetWindowRect(&own);
  *rect = Rect{rect->left - own.left, rect->top - own.top, rect->right - own.left, rect->bottom - own.top};
}

void CWnd::ClientToScreen(Rect* rect) const {
  Rect own;
  GetWindowRect(&own);
  *rect = Rect{rect->left + own.left, rect->top + own.top, rect->right + own.left, rect->bottom + own.top};
}

void CWnd::MapDialogRect(Rect* rect) const {
  // The units belong to the window around the control, so the climb leaves the controls first.
  const CWnd* top = this;
  while (top->parent_ && top->kind_ == WindowKind::Control) top = top->parent_;
  const DialogBaseUnits units = WithHost([&](Host& host) { return host.BaseUnits(*top); });
  // Horizontal dialog units are quarters and vertical ones eighths of the base units. With base
  // units of 6 x 13, a width of 50 gives 300 / 4 = 75 pixels and a height of 14 gives 182 / 8,
  // rounded to 23.
  rect->left = Scale(rect->left, units.x, 4);
  rect->right = Scale(rect->right, units.x, 4);
  rect->top = Scale(rect->top, units.y, 8);
  rect->bottom = Scale(rect->bottom, units.y, 8);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  if (!created_) return;
  CWnd* on = alternateOwner ? alternateOwner : owner_;
  Rect area;
  // A hidden or minimised owner gives no useful place, so the screen is used then.
  if (on && on->IsWindowVisible() && !on->IsIconic()) {
    on->GetWindowRect(&area);
  } else {
    const Size screen = WithHost([](Host& host) { return host.ScreenSize(); });
    area = Rect{0, 0, screen.cx, screen.cy};
  }
  const int w = rect_.Width();
  const int h = rect_.Height();
  // Over an area at left 100 that is 800 wide, a window 300 wide gets left 100 + 250 = 350. A
  // window larger than the area sticks out on both sides.
  rect_ = Rect::FromXYWH(area.left + (area.Width() - w) / 2, area.top + (area.Height() - h) / 2, w, h);
  centred_ = true;
  NotifyHost(WindowChange::Geometry);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  HICON& slot = bigIcon ? bigIcon_ : smallIcon_;
  const HICON previous = slot;
  slot = icon;
  NotifyHost(WindowChange::Icon);
  return previous;
}

CMenu* CWnd::GetSystemMenu(BOOL) { return created_ ? systemMenu_.get() : nullptr; }

// --- Messages --------------------------------------------------------------------------

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ui::PostMessage(this, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A stack, because a handler may send this window further messages. Default reads the top entry,
  // and Pop removes it on every way out, an exception included.
  current_.push_back(CurrentMessage{message, wParam, lParam});
  struct Pop {
    std::vector<CurrentMessage>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{current_};
  // WM_COMMAND goes to OnCommand and never to messages_, so a handler set with MapMessage for it
  // would not run.
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) return 0;
    return DefWindowProc(message, wParam, lParam);
  }
  if (auto it = messages_.find(message); it != messages_.end()) {
    auto handler = it->second;  // the handler may change the map
    return handler(wParam, lParam);
  }
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::Default() {
  if (current_.empty()) return 0;
  // Copied, because DefWindowProc may send messages that grow current_ and move its entries.
  const CurrentMessage m = current_.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  const int id = LOWORD(wParam);
  const uint16_t code = HIWORD(wParam);
  // The id is in the low word and the notification code in the high one: 0x000103E9 is code 1 from
  // control 1001. The first entry that fits wins, and the loop must end after its handler, which
  // may have changed commands_.
  for (const CommandEntry& entry : commands_) {
    if (entry.id == id && entry.code == code) {
      auto handler = entry.handler;
      handler();
      return TRUE;
    }
  }
  return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // A greyed close entry takes no close from the frame or the keyboard.
          if (!systemMenu_ || systemMenu_->CloseEnabled()) SendMessage(WM_CLOSE);
          return 0;
        case SC_MINIMIZE: ShowWindow(SW_MINIMIZE); return 0;
        case SC_RESTORE: ShowWindow(SW_RESTORE); return 0;
        default: return 0;
      }
    case WM_CLOSE:
      if (kind_ == WindowKind::TopLevel) DestroyWindow();
      return 0;
    case WM_SETTEXT:
      SetWindowText(lParam ? reinterpret_cast<const char*>(lParam) : "");
      return TRUE;
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(GetWindowText().size());
    case WM_POWERBROADCAST: return TRUE;
    case WM_QUERYDRAGICON: return static_cast<LRESULT>(bigIcon_);
    default: return 0;
  }
}

void CWnd::ClearMessageMap() {
  commands_.clear();
  messages_.clear();
}

void CWnd::MapCommand(int id, std::function<void()> handler) { MapCommandCode(id, BN_CLICKED, std::move(handler)); }

void CWnd::MapCommandCode(int id, uint16_t code, std::function<void()> handler) {
  // Appended, so of two handlers for the same id and code the one mapped first runs. MapMessage
  // differs: there the later handler replaces the earlier.
  commands_.push_back(CommandEntry{id, false, code, std::move(handler)});
}

void CWnd::MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
  messages_[message] = std::move(handler);
}

uintptr_t CWnd::SetTimer(uintptr_t id, UINT elapseMs) {
  // Needs a window, since WM_TIMER is delivered to it; 0 means that no timer was set.
  if (!created_ || !queue_) return 0;
  return queue_->SetTimer(this, id, elapseMs);
}

BOOL CWnd::KillTimer(uintptr_t id) {
  if (!queue_) return FALSE;
  return queue_->KillTimer(this, id) ? TRUE : FALSE;
}

// --- Controls by id ------------------------------------------------------------------------

CWnd* CWnd::GetDlgItem(int id) const {
  // When ids repeat, the first control in template order is found.
  for (CWnd* control : controls_)
    if (control->control_ && control->control_->id == id) return control;
  return nullptr;
}

void CWnd::CheckDlgButton(int id, UINT check) { SendDlgItemMessage(id, BM_SETCHECK, check); }

UINT CWnd::IsDlgButtonChecked(int id) const {
  CWnd* item = GetDlgItem(id);
  return item ? static_cast<UINT>(item->SendMessage(BM_GETCHECK)) : 0;
}

void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) {
  for (CWnd* control : controls_) {
    const int id = control->control_ ? control->control_->id : -1;
    // Each control in the range is set or cleared, so a checkId outside the range leaves the whole
    // group unchecked.
    if (id >= firstId && id <= lastId)
      control->SendMessage(BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED);
  }
}

// An id without a control is ignored here, and the calls below return an empty string, FALSE or 0
// for it, so callers cannot tell a missing control from an empty or unset one.
void CWnd::SetDlgItemText(int id, std::string_view text) {
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

std::string CWnd::GetDlgItemText(int id) const {
  CWnd* item = GetDlgItem(id);
  return item ? item->GetWindowText() : std::string();
}

BOOL CWnd::EnableDlgItem(int id, BOOL enable) {
  CWnd* item = GetDlgItem(id);
  return item ? item->EnableWindow(enable) : FALSE;
}

BOOL CWnd::ShowDlgItem(int id, int command) {
  CWnd* item = GetDlgItem(id);
  return item ? item->ShowWindow(command) : FALSE;
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* item = GetDlgItem(id);
  return item ? item->SendMessage(message, wParam, lParam) : 0;
}

}  // namespace zentrel::ui
