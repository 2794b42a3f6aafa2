/*
 * Makes and runs the system dialog behind a framework window and carries state both ways. Create
 * builds it from the template, pairs the system's controls with the framework's and pushes the
 * framework's state into them. After that ControlChanged and the Sync methods take framework
 * changes to the system, while DialogProc passes messages to HandleMessage, which turns user
 * actions into host_input calls. syncing_ is above zero while this code sets a control, so edit
 * and list notifications raised then are not taken for user input. Once Detach has cut the link to
 * the framework window, messages fall through to the dialog manager.
 */
#include "ui/win32/dialog_window.h"

#include <algorithm>
#include <map>
#include <string>

#include "ui/framework/dialog.h"
#include "ui/framework/host.h"
#include "ui/framework/message_queue.h"
#include "ui/win32/disabled_label.h"
#include "ui/win32/hdc_dc.h"
#include "ui/win32/sheet_tabs.h"
#include "ui/win32/system_icons.h"
#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32 {
namespace {

HWND Hwnd(void* h) { return static_cast<HWND>(h); }

// The dialog being made: the messages the system sends before WM_INITDIALOG
// (WM_MEASUREITEM of an owner-drawn list) already find it.
thread_local DialogWindow* creating = nullptr;

// The dialogs this host made, by handle (the interface thread's alone).
std::map<HWND, DialogWindow*>& Dialogs() {
  static std::map<HWND, DialogWindow*> dialogs;
  return dialogs;
}

// Looks the dialog up by handle and falls back to the one under creation, because Create enters
// the handle in Dialogs() only after the system call returns. FALSE leaves the message to the
// dialog manager's default handling.
INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogWindow* dialog = DialogWindow::FromHandle(hwnd);
  if (!dialog) dialog = creating;
  intptr_t result = 0;
  if (dialog && dialog->HandleMessage(hwnd, message, wParam, lParam, &result)) {
    // WM_INITDIALOG answers itself; every other answer goes through DWLP_MSGRESULT.
    if (message == WM_INITDIALOG) return result;
    ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
  }
  return FALSE;
}

// A list that is owner-drawn without the has-strings style takes the lParam of LB_ADDSTRING and
// LB_INSERTSTRING as item data, not as text; callers pass 0 for it instead of a string pointer.
bool ListHoldsStrings(const ControlState& state) {
  return !(state.style & style::kListOwnerDrawFixed) || (state.style & style::kListHasStrings);
}

bool IsCheckOrRadio(ControlKind kind) {
  return kind == ControlKind::CheckBox || kind == ControlKind::AutoCheckBox || kind == ControlKind::RadioButton ||
         kind == ControlKind::AutoRadioButton;
}

// The buffer has one character more than the text for the terminator, and the returned count,
// which leaves the terminator out, trims it again: "abc" gets 4 characters and ends with 3, an
// empty caption ends with none.
std::string TextOf(HWND hwnd) {
  std::string text(static_cast<size_t>(::GetWindowTextLengthA(hwnd)) + 1, '\0');
  text.resize(static_cast<size_t>(::GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

// Also null when the window has no template. The caller owns the result, and deleting it destroys
// the system window too.
DialogWindow* DialogWindow::Create(CWnd& window, void* parent, TemplateUse use) {
  const DialogTemplate* source = window.Template();
  if (!source) return nullptr;
  const std::vector<uint16_t> words = BuildDialogTemplateEx(*source, use);
  auto* dialog = new DialogWindow(window, use);
  // Kept and put back after the call, so that a dialog made while another is still under creation
  // does not take away the outer one's early messages.
  DialogWindow* outer = creating;
  creating = dialog;
  HWND hwnd = ::CreateDialogIndirectParamA(::GetModuleHandleA(nullptr),
                                           reinterpret_cast<LPCDLGTEMPLATEA>(words.data()), Hwnd(parent),
                                           DialogProc, reinterpret_cast<LPARAM>(dialog));
  creating = outer;
  if (!hwnd) {
    // hwnd_ is still null here, so the destructor only detaches and leaves Dialogs() alone.
    delete dialog;
    return nullptr;
  }
  dialog->hwnd_ = hwnd;
  Dialogs()[hwnd] = dialog;
  window.SetNativeHandle(hwnd);
  // Needs hwnd_ to be set, since it walks that window's children and measures in its font.
  dialog->AttachControls();
  dialog->SyncWindow();
  dialog->SyncSystemMenu();
  return dialog;
}

// The record leaves Dialogs() before the window is destroyed, so messages sent during the
// destruction no longer find this half-destroyed object by its handle.
DialogWindow::~DialogWindow() {
  Detach();
  if (hwnd_) {
    Dialogs().erase(Hwnd(hwnd_));
    ::DestroyWindow(Hwnd(hwnd_));
  }
}

DialogWindow* DialogWindow::FromHandle(void* hwnd) {
  // Uses find, not the index operator, which would add a null entry for every foreign window asked
  // about.
  const auto it = Dialogs().find(Hwnd(hwnd));
  return it == Dialogs().end() ? nullptr : it->second;
}

void* DialogWindow::Font() const { return reinterpret_cast<void*>(::SendMessageA(Hwnd(hwnd_), WM_GETFONT, 0, 0)); }

// Clears the handles while window_ can still list the controls, and only then drops it. A second
// call does nothing, so the destructor may follow an earlier Detach. controls_ goes too, because
// its state pointers belong to the framework's controls.
void DialogWindow::Detach() {
  if (!window_) return;
  for (CWnd* control : window_->Controls()) control->SetNativeHandle(nullptr);
  window_->SetNativeHandle(nullptr);
  window_ = nullptr;
  controls_.clear();
}

// --- Controls ------------------------------------------------------------------------

void DialogWindow::AttachControls() {
  // The dialog manager makes the controls in the template's order, which is the
  // order of the framework's controls.
  std::vector<HWND> made;
  for (HWND child = ::GetWindow(Hwnd(hwnd_), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    made.push_back(child);
  const std::vector<CWnd*>& controls = window_->Controls();
  // Pairs by position and stops at the shorter list. A control without state is skipped but still
  // uses up its index, so the pairs after it stay in step.
  for (size_t i = 0; i < controls.size() && i < made.size(); ++i) {
    const ControlState* state = controls[i]->State();
    if (!state) continue;
    // The handle comes before SyncControl, which reads it back from the control and returns at
    // once if it is null.
    controls[i]->SetNativeHandle(made[i]);
    controls_.push_back(Control{state, made[i]});
    SyncControl(*controls[i]);
    if (IsCheckOrRadio(state->kind)) {
      WidenToLabel(made[i]);
      DrawDisabledLabelWhole(made[i]);
    }
  }
  // Runs last because it needs the complete controls_ list and the widths WidenToLabel may have
  // enlarged.
  KeepInsideGroupFrames();
}

void DialogWindow::KeepInsideGroupFrames() {
  // The button erases its whole rectangle when it paints: one that reaches onto a group
  // frame's bottom or right line (a template's last row may end where its frame ends)
  // would wipe the line out. Such a control ends inside the frame, as long as its text
  // keeps its height.
  HWND dialog = Hwnd(hwnd_);
  // Screen coordinates become the dialog's client coordinates, with the RECT mapped as two points,
  // so frames and controls can be compared directly.
  auto placeOf = [dialog](HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  TEXTMETRICA metrics{};
  // Only the height of the dialog's font is needed. Without a device context it stays 0, and the
  // height test below then holds back no control of normal size.
  if (HDC dc = ::GetDC(dialog)) {
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(Font()));
    ::GetTextMetricsA(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(dialog, dc);
  }
  // The frame's lines take its outermost two pixels.
  constexpr int kLine = 2;
  for (const Control& group : controls_) {
    if (group.state->kind != ControlKind::GroupBox) continue;
    const RECT frame = placeOf(Hwnd(group.hwnd));
    for (const Control& c : controls_) {
      if (c.state->kind == ControlKind::GroupBox) continue;
      const RECT r = placeOf(Hwnd(c.hwnd));
      // The top left corner alone decides whether a control belongs to a frame; one that begins
      // outside and merely overlaps it is left as it is.
      const bool startsInside = r.left >= frame.left && r.left < frame.right - kLine && r.top >= frame.top &&
                                r.top < frame.bottom - kLine;
      if (!startsInside) continue;
      // With a frame ending at 110, a control reaching 110 is cut to 108, while one ending at 90
      // keeps its edge.
      const LONG right = std::min<LONG>(r.right, frame.right - kLine);
      const LONG bottom = std::min<LONG>(r.bottom, frame.bottom - kLine);
      // Nothing to do if neither edge moved. If the cut would leave less than a line of text, the
      // control keeps its width as well as its height: from top 100 with the frame's bottom at
      // 116, 14 pixels remain, too few for a 16-pixel font.
      if ((right == r.right && bottom == r.bottom) || bottom - r.top < metrics.tmHeight) continue;
      ::SetWindowPos(Hwnd(c.hwnd), nullptr, 0, 0, right - r.left, bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
}

void DialogWindow::WidenToLabel(void* controlHwnd) {
  // A box's label is never cut: where this system's font is wider than the template
  // allowed for, the box reaches as far as its text, within the dialog.
  HWND box = Hwnd(controlHwnd);
  // The text comes from the system control, so SyncControl must have set the framework's text
  // before this runs.
  const std::string text = TextOf(box);
  HDC dc = ::GetDC(box);
  if (!dc) return;
  // Measured as the button draws it: in the dialog's font, as a single line.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(Font()));
  RECT measured{0, 0, 0, 0};
  ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_CALCRECT | DT_SINGLELINE);
  const SIZE extent{measured.right - measured.left, measured.bottom - measured.top};
  TEXTMETRICA metrics{};
  ::GetTextMetricsA(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(box, dc);
  RECT r;
  RECT client;
  ::GetWindowRect(box, &r);
  ::MapWindowPoints(nullptr, Hwnd(hwnd_), reinterpret_cast<POINT*>(&r), 2);
  ::GetClientRect(Hwnd(hwnd_), &client);
  // The check mark, the gap after it, the focus frame around the text and the room
  // the system keeps free at the right: about four average characters beside the text.
  const int wanted = ::GetSystemMetrics(SM_CXMENUCHECK) + extent.cx + 4 * metrics.tmAveCharWidth + 8;
  // The box only ever grows. If it is 80 wide, wants 117 and has 110 left before the client edge,
  // it becomes 110; if it already reaches past that edge it keeps its width.
  const int width = std::max<int>(r.right - r.left, std::min<int>(wanted, client.right - r.left));
  if (width > r.right - r.left)
    ::SetWindowPos(box, nullptr, 0, 0, width, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Goes from handle to state and from state to the control the window holds now, so a control that
// has since left the window gives null instead of an old pointer.
CWnd* DialogWindow::ControlOf(void* controlHwnd) const {
  if (!window_) return nullptr;
  for (const Control& c : controls_) {
    if (c.hwnd != controlHwnd) continue;
    for (CWnd* control : window_->Controls())
      if (control->State() == c.state) return control;
  }
  return nullptr;
}

// Refills the list from the framework's items with drawing switched off, so the steps between are
// not seen. Selection and top line come after the items because they are indexes into them and
// LB_RESETCONTENT has cleared both.
void DialogWindow::ReloadList(void* hwnd, const ControlState& state) {
  HWND list = Hwnd(hwnd);
  ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const ListItem& item : state.items)
    ::SendMessageA(list, LB_ADDSTRING, 0,
                   ListHoldsStrings(state) ? reinterpret_cast<LPARAM>(item.text.c_str()) : 0);
  ::SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(state.horizontalExtent), 0);
  ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(state.curSel), 0);
  ::SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(state.topIndex), 0);
  ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
}

// Everything the control shows, as the framework holds it.
void DialogWindow::SyncControl(CWnd& control) {
  const ControlState* state = control.State();
  auto* hwnd = Hwnd(control.NativeHandle());
  if (!state || !hwnd) return;
  // A counter, not a flag, because ControlChanged calls this method while it is syncing itself; a
  // flag cleared here would end the outer stretch too early.
  ++syncing_;
  switch (state->kind) {
    case ControlKind::Icon:
      // With no source or no matching system icon the control keeps the icon it has.
      if (void* icon = state->source ? SystemIconOf(state->source->iconResource) : nullptr)
        ::SendMessageA(hwnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
      break;
    case ControlKind::ListBox: ReloadList(hwnd, *state); break;
    // The range goes first, since the progress bar limits a position to the range in force when it
    // arrives.
    case ControlKind::ProgressBar:
      ::SendMessageA(hwnd, PBM_SETRANGE32, static_cast<WPARAM>(state->rangeMin), state->rangeMax);
      ::SendMessageA(hwnd, PBM_SETPOS, static_cast<WPARAM>(state->position), 0);
      break;
    case ControlKind::Edit:
      ::SendMessageA(hwnd, EM_SETREADONLY, (state->style & style::kEditReadOnly) ? TRUE : FALSE, 0);
      // Setting text puts an edit control's caret back to the start, so text that already matches
      // is left alone.
      if (TextOf(hwnd) != state->text) ::SetWindowTextA(hwnd, state->text.c_str());
      break;
    default:
      if (TextOf(hwnd) != state->text) ::SetWindowTextA(hwnd, state->text.c_str());
      if (IsButtonKind(state->kind)) ::SendMessageA(hwnd, BM_SETCHECK, static_cast<WPARAM>(state->check), 0);
      break;
  }
  ::EnableWindow(hwnd, (state->style & style::kDisabled) ? FALSE : TRUE);
  ::ShowWindow(hwnd, (state->style & style::kVisible) ? SW_SHOWNA : SW_HIDE);
  --syncing_;
}

// Carries one framework change to the system control. The state already holds the new value when
// this is called, so most cases just copy it across; only inserting and deleting a list line use
// the index.
void DialogWindow::ControlChanged(CWnd& control, ControlChange change, int index) {
  const ControlState* state = control.State();
  auto* hwnd = Hwnd(control.NativeHandle());
  if (!state || !hwnd || !window_) return;
  ++syncing_;
  switch (change) {
    case ControlChange::Text:
      // The comparison keeps the caret where it is when the control already shows this text, as it
      // does after the user typed it.
      if (TextOf(hwnd) != state->text) ::SetWindowTextA(hwnd, state->text.c_str());
      break;
    case ControlChange::Check: ::SendMessageA(hwnd, BM_SETCHECK, static_cast<WPARAM>(state->check), 0); break;
    case ControlChange::Enabled: ::EnableWindow(hwnd, (state->style & style::kDisabled) ? FALSE : TRUE); break;
    case ControlChange::Visible: ::ShowWindow(hwnd, (state->style & style::kVisible) ? SW_SHOWNA : SW_HIDE); break;
    case ControlChange::Style: SyncControl(control); break;
    case ControlChange::ListInserted:
      // The new line is read from the state's own list, so the index must already be valid there;
      // any other index is ignored.
      if (index >= 0 && index < static_cast<int>(state->items.size())) {
        const std::string& text = state->items[static_cast<size_t>(index)].text;
        ::SendMessageA(hwnd, LB_INSERTSTRING, static_cast<WPARAM>(index),
                       ListHoldsStrings(*state) ? reinterpret_cast<LPARAM>(text.c_str()) : 0);
      }
      break;
    case ControlChange::ListDeleted: ::SendMessageA(hwnd, LB_DELETESTRING, static_cast<WPARAM>(index), 0); break;
    case ControlChange::ListReset: ::SendMessageA(hwnd, LB_RESETCONTENT, 0, 0); break;
    case ControlChange::ListSelection:
      ::SendMessageA(hwnd, LB_SETCURSEL, static_cast<WPARAM>(state->curSel), 0);
      break;
    case ControlChange::ListTopIndex:
      ::SendMessageA(hwnd, LB_SETTOPINDEX, static_cast<WPARAM>(state->topIndex), 0);
      break;
    case ControlChange::ListExtent:
      ::SendMessageA(hwnd, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(state->horizontalExtent), 0);
      break;
    // The system list is never given the framework's item data, so a change to it needs only a
    // repaint.
    case ControlChange::ListItemData: ::InvalidateRect(hwnd, nullptr, TRUE); break;
    case ControlChange::ProgressRange:
      ::SendMessageA(hwnd, PBM_SETRANGE32, static_cast<WPARAM>(state->rangeMin), state->rangeMax);
      ::SendMessageA(hwnd, PBM_SETPOS, static_cast<WPARAM>(state->position), 0);
      break;
    case ControlChange::ProgressPosition:
    case ControlChange::ProgressStep:
      // The framework has stepped and wrapped the position already.
      ::SendMessageA(hwnd, PBM_SETPOS, static_cast<WPARAM>(state->position), 0);
      break;
    case ControlChange::DefaultButton:
      // The default button belongs to the dialog as a whole, so the message goes to hwnd_ and only
      // where the framework window is a CDialog.
      if (const auto* dialog = dynamic_cast<const CDialog*>(window_))
        ::SendMessageA(Hwnd(hwnd_), DM_SETDEFID, dialog->GetDefID(), 0);
      break;
    case ControlChange::Redraw:
      // A differing line count means the system list has fallen out of step with the state, so it
      // is refilled before it is painted. UpdateWindow then paints at once instead of waiting for
      // the queue.
      if (state->kind == ControlKind::ListBox &&
          ::SendMessageA(hwnd, LB_GETCOUNT, 0, 0) != static_cast<LRESULT>(state->items.size()))
        ReloadList(hwnd, *state);
      ::InvalidateRect(hwnd, nullptr, TRUE);
      ::UpdateWindow(hwnd);
      break;
  }
  --syncing_;
}

// Asks every list box for its top line and reports only those that differ from the framework's
// value. It works by polling, so a scroll stays unknown to the framework until the next call.
void DialogWindow::ReportListScrolling() {
  if (!window_) return;
  for (const Control& c : controls_) {
    if (c.state->kind != ControlKind::ListBox) continue;
    const auto top = static_cast<int>(::SendMessageA(Hwnd(c.hwnd), LB_GETTOPINDEX, 0, 0));
    if (top != c.state->topIndex)
      if (CWnd* control = ControlOf(c.hwnd)) host_input::ScrollList(*control, top);
  }
}

// --- The window ------------------------------------------------------------------------

void DialogWindow::SyncWindow() {
  if (!window_) return;
  HWND hwnd = Hwnd(hwnd_);
  ::EnableWindow(hwnd, window_->IsWindowEnabled() ? TRUE : FALSE);
  // A page has no caption, icons or topmost state of its own to set; only its enabled state is
  // carried over.
  if (!IsTopLevel()) return;
  if (TextOf(hwnd) != window_->GetWindowText()) ::SetWindowTextA(hwnd, window_->GetWindowText().c_str());
  // Each size stands in for the other: with only a small icon set, both messages carry that one.
  const HICON big = window_->GetIcon(TRUE) ? window_->GetIcon(TRUE) : window_->GetIcon(FALSE);
  const HICON small = window_->GetIcon(FALSE) ? window_->GetIcon(FALSE) : big;
  if (big) ::SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(SystemIconOf(big)));
  if (small) ::SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(SystemIconOf(small)));
  const bool topmost = (window_->GetExStyle() & exstyle::kTopmost) != 0;
  // The window's place in the stacking order is touched only when the topmost state really
  // differs.
  if (topmost != ((::GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0))
    ::SetWindowPos(hwnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Moves and sizes the system window to the framework's rectangle. A top-level window that is
// neither centred nor just made has its left and top counted from the corner of the work area, so
// a taskbar at the top or left does not cover it.
void DialogWindow::Place(bool justMade) {
  if (!window_) return;
  HWND hwnd = Hwnd(hwnd_);
  const Rect r = window_->WindowRect();
  if (!IsTopLevel()) {
    ::SetWindowPos(hwnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // The framework's rectangle is the client area; the frame goes around it.
  RECT frame{0, 0, std::max(1, r.Width()), std::max(1, r.Height())};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongA(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongA(hwnd, GWL_EXSTYLE)));
  // The adjusted rectangle starts at negative coordinates: a 300 by 200 client with 3-pixel
  // borders and a 22-pixel caption becomes -3, -25, 303, 203, which gives 306 by 228.
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT area{};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  int x = area.left + r.left;
  int y = area.top + r.top;
  if (window_->IsCentred() || justMade) {
    // On the owner as it stands now when it shows, else on the screen.
    CWnd* owner = window_->GetOwner() ? window_->GetOwner()->GetTopLevelWindow() : nullptr;
    HWND ownerHwnd = owner ? Hwnd(owner->NativeHandle()) : nullptr;
    // A hidden or minimised owner has no useful place on the screen, so the work area stays the
    // reference. On an area 1000 wide, a 306-pixel window gets x 347.
    if (ownerHwnd && ::IsWindowVisible(ownerHwnd) && !::IsIconic(ownerHwnd)) ::GetWindowRect(ownerHwnd, &area);
    x = area.left + ((area.right - area.left) - width) / 2;
    y = area.top + ((area.bottom - area.top) - height) / 2;
  }
  ::SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void DialogWindow::SyncSystemMenu() {
  if (!window_ || !IsTopLevel()) return;
  HWND hwnd = Hwnd(hwnd_);
  ::GetSystemMenu(hwnd, TRUE);  // back to the system's own entries
  const CMenu* items = window_->SystemMenu();
  // With no added entries and closing allowed, the reset menu is already right.
  if (!items || (items->Items().empty() && items->CloseEnabled())) return;
  // Fetched after the reset, which discards the earlier menu. Because of that reset the method can
  // be called again without the framework's entries piling up.
  HMENU menu = ::GetSystemMenu(hwnd, FALSE);
  if (!menu) return;
  // The frame's close button follows the close entry.
  if (!items->CloseEnabled()) ::EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  for (const MenuItem& item : items->Items()) {
    if (item.flags & MF_SEPARATOR)
      ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    else
      ::AppendMenuA(menu, MF_STRING, item.id, item.text.c_str());
  }
}

// --- What the user does ----------------------------------------------------------------

void DialogWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  const auto id = static_cast<int>(LOWORD(wParam));
  const UINT code = HIWORD(wParam);
  auto* from = reinterpret_cast<HWND>(lParam);
  if (!from) {
    // The dialog manager's Return and Escape where no such button is: the command
    // goes to the framework window as the system would send it.
    PostMessage(window_, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(window_->GetDlgItem(id)));
    return;
  }
  CWnd* control = ControlOf(from);
  const ControlState* state = control ? control->State() : nullptr;
  // A sender that is not one of the paired controls is ignored.
  if (!state) return;
  switch (code) {
    case BN_CLICKED:
      // The kind is tested because notification codes repeat between control classes: a static
      // control's STN_CLICKED has the same value, 0, as BN_CLICKED. No syncing_ test is needed, as
      // BM_SETCHECK sends no click.
      if (IsButtonKind(state->kind)) host_input::Click(*control);
      break;
    case EN_CHANGE:
      // Setting the text from code raises EN_CHANGE before the call returns, so syncing_ is still
      // above zero and the framework does not get its own text back as typing.
      if (!syncing_ && state->kind == ControlKind::Edit) host_input::SetEditText(*control, TextOf(from));
      break;
    case LBN_SELCHANGE:
      if (!syncing_ && state->kind == ControlKind::ListBox)
        host_input::SelectListItem(*control, static_cast<int>(::SendMessageA(from, LB_GETCURSEL, 0, 0)));
      break;
    default: break;
  }
}

// Uses the hwnd argument for painting, since hwnd_ is not set until creation has finished. False
// hands the message on to the dialog manager, which also happens to everything after Detach.
bool DialogWindow::HandleMessage(void* hwnd, UINT message, WPARAM wParam, LPARAM lParam, intptr_t* result) {
  if (!window_) return false;
  switch (message) {
    case WM_INITDIALOG:
      // The framework's own initialisation has its turn after the host made the window.
      *result = FALSE;
      return true;
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      return true;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // The tab control is only listened to; the message still goes on to default handling.
      if (header && header->code == static_cast<UINT>(TCN_SELCHANGE))
        if (SheetTabs* tabs = SheetTabs::FromHandle(header->hwndFrom)) tabs->OnSelectionChanged();
      return false;
    }
    case WM_MEASUREITEM: {
      // This can arrive during creation, when controls_ is still empty, so it relies on window_
      // alone and does not look the list up.
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // The framework's line height: the character height of the dialog's font.
      item->itemHeight = static_cast<UINT>(std::max(1, CurrentHost().BaseUnits(*window_).y));
      *result = TRUE;
      return true;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      CWnd* control = item ? ControlOf(item->hwndItem) : nullptr;
      if (!control) return false;
      const RECT& r = item->rcItem;
      // The system sends an item number of -1 when an empty list has the focus; it is passed on as
      // index -1.
      const int index = item->itemID == static_cast<UINT>(-1) ? -1 : static_cast<int>(item->itemID);
      {
        HdcDC dc(item->hDC, nullptr);
        PaintListItem(*control, index, item->itemState & (ODS_SELECTED | ODS_FOCUS),
                      Rect{r.left, r.top, r.right, r.bottom}, dc);
      }
      // The owner of a drawn list marks its caret line when the list has the focus; the
      // line was drawn afresh above, so the mark is never drawn twice.
      if (item->itemState & ODS_FOCUS) ::DrawFocusRect(item->hDC, &r);
      *result = TRUE;
      return true;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC hdc = ::BeginPaint(Hwnd(hwnd), &paint);
      {
        // The inner block ends the HdcDC before EndPaint, so the dialog's font is taken out of the
        // device context while that is still valid.
        HdcDC dc(hdc, Font());
        PaintWindow(*window_, dc);
      }
      ::EndPaint(Hwnd(hwnd), &paint);
      *result = 0;
      return true;
    }
    case WM_CLOSE:
      // The framework decides whether the window goes.
      if (IsTopLevel()) host_input::Close(*window_);
      return true;
    case WM_SYSCOMMAND: {
      // The system uses the low four bits of the command itself, so they are masked off: 0xF063 is
      // still SC_CLOSE, 0xF060.
      const UINT command = static_cast<UINT>(wParam & 0xFFF0);
      if (command == SC_CLOSE) {
        host_input::Close(*window_);
        return true;
      }
      if (const CMenu* items = window_->SystemMenu())
        for (const MenuItem& item : items->Items())
          if (!(item.flags & MF_SEPARATOR) && (item.id & 0xFFF0) == command) {
            host_input::SystemCommand(*window_, item.id);
            return true;
          }
      return false;
    }
    case WM_SIZE:
      if (IsTopLevel()) {
        const bool minimized = wParam == SIZE_MINIMIZED;
        // Reports only a real change between minimised and restored; maximising and plain resizing
        // are passed over.
        if (minimized != (window_->IsIconic() != 0) && (minimized || wParam == SIZE_RESTORED))
          host_input::SetMinimized(*window_, minimized);
      }
      return false;
    default: return false;
  }
}

}  // namespace zentrel::ui::win32
