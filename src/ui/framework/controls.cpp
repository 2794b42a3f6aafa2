/*
 * Implements static, button, edit and progress controls as message handlers over a ControlState.
 * The setters send messages instead of touching the state, so a method call and a message from
 * elsewhere are handled alike, while GetCheck and GetPos read the state directly. Changes are
 * announced through NotifyControl; clicks and typed text then also send WM_COMMAND to the parent.
 * A control without state leaves its messages to CWnd.
 */
#include "ui/framework/controls.h"

#include <algorithm>

#include "ui/framework/framework_internals.h"

namespace zentrel::ui {
namespace {

// False for a window without state, so callers may use State() freely once this returns true.
bool IsRadio(const CWnd* w) {
  const ControlState* s = w->State();
  return s && (s->kind == ControlKind::RadioButton || s->kind == ControlKind::AutoRadioButton);
}

// An automatic radio button unchecks the other buttons of its group: the radio
// buttons next to it in template order, up to one that starts a new group.
void UncheckGroupSiblings(CWnd& button) {
  CWnd* parent = button.GetParent();
  if (!parent) return;
  const auto& controls = parent->Controls();
  const auto self = std::find(controls.begin(), controls.end(), &button);
  if (self == controls.end()) return;
  // Walks back to the group's first button, stopping at a button that carries kGroup or after a
  // neighbour that is no radio button. With A (group), B, C (group), D, starting from D stops at
  // C, and starting from B stops at A.
  size_t first = static_cast<size_t>(self - controls.begin());
  while (first > 0 && IsRadio(controls[first - 1]) && !(controls[first]->State()->style & style::kGroup)) --first;
  for (size_t i = first; i < controls.size() && IsRadio(controls[i]); ++i) {
    // The first button may carry kGroup itself; only a later one marks the next group.
    if (i > first && (controls[i]->State()->style & style::kGroup)) break;
    // BM_SETCHECK, unlike BM_CLICK, sends the parent no BN_CLICKED, so only the clicked button
    // reports a click.
    if (controls[i] != &button) controls[i]->SendMessage(BM_SETCHECK, BST_UNCHECKED);
  }
}

}  // namespace

LRESULT CStatic::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::DefWindowProc(message, wParam, lParam);
}

int CButton::GetCheck() const { return State() ? State()->check : 0; }

void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }

LRESULT CButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ControlState* state = MutableState();
  if (!state) return CWnd::DefWindowProc(message, wParam, lParam);
  switch (message) {
    case BM_GETCHECK: return state->check;
    case BM_SETCHECK:
      // Setting the value it already has sends no notification.
      if (state->check != static_cast<int>(wParam)) {
        state->check = static_cast<int>(wParam);
        NotifyControl(ControlChange::Check);
      }
      return 0;
    case BM_CLICK: {
      // What a click does to a button the user could not reach: nothing.
      if (!IsWindowEnabled() || !IsWindowVisible()) return 0;
      // Only the automatic kinds change their own check. For the plain ones the click is merely
      // reported, and the parent has to set the check. A box in any state other than checked
      // becomes checked.
      if (state->kind == ControlKind::AutoCheckBox) {
        SendMessage(BM_SETCHECK, state->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      } else if (state->kind == ControlKind::AutoRadioButton) {
        SendMessage(BM_SETCHECK, BST_CHECKED);
        UncheckGroupSiblings(*this);
      }
      if (state->kind == ControlKind::GroupBox) return 0;
      // Sent after the check has changed, so the parent's handler sees the new state. The low word
      // carries the id cut to 16 bits, the high word the code, and lParam the CWnd pointer itself,
      // not a window handle.
      if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(state->id), BN_CLICKED),
                            reinterpret_cast<LPARAM>(this));
      return 0;
    }
    default: return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ControlState* state = MutableState();
  if (!state) return CWnd::DefWindowProc(message, wParam, lParam);
  switch (message) {
    case WM_CHAR: {
      if (state->style & style::kEditReadOnly) return 0;
      // Only the low byte of wParam counts. Backspace removes the last byte, other control
      // characters such as Tab or Enter are ignored, and neither an ignored key nor a backspace on
      // empty text reports a change.
      const auto c = static_cast<unsigned char>(wParam & 0xFF);
      if (c == VK_BACK) {
        if (state->text.empty()) return 0;
        state->text.pop_back();
      } else if (c >= 0x20 && c != 0x7F) {
        state->text.push_back(static_cast<char>(c));
      } else {
        return 0;
      }
      NotifyControl(ControlChange::Text);
      if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(state->id), EN_CHANGE),
                            reinterpret_cast<LPARAM>(this));
      return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP: return 0;  // the caret stays at the end of the text
    default: return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

void CProgressCtrl::SetRange32(int lower, int upper) {
  SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}
int CProgressCtrl::SetPos(int position) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position))); }
int CProgressCtrl::GetPos() const { return State() ? State()->position : 0; }
int CProgressCtrl::SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }

LRESULT CProgressCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ControlState* state = MutableState();
  if (!state) return CWnd::DefWindowProc(message, wParam, lParam);
  // std::clamp needs its lower bound not to exceed the upper, so a reversed range collapses to
  // rangeMin: 10 to 5 always gives 10. The 64-bit argument lets callers pass sums that an int
  // could not hold.
  auto clamp = [state](long long v) {
    return static_cast<int>(std::clamp<long long>(v, state->rangeMin, std::max(state->rangeMin, state->rangeMax)));
  };
  switch (message) {
    case PBM_SETRANGE: {
      // The old range is returned as two 16-bit halves, minimum low and maximum high, so limits
      // set through PBM_SETRANGE32 lose their upper bits here.
      const int previous = MAKELPARAM(static_cast<uint16_t>(state->rangeMin), static_cast<uint16_t>(state->rangeMax));
      // Both new limits are unsigned 16-bit values, 0 to 65535; negative or larger ones need
      // PBM_SETRANGE32.
      state->rangeMin = LOWORD(static_cast<uintptr_t>(lParam));
      state->rangeMax = HIWORD(static_cast<uintptr_t>(lParam));
      // A narrower range can leave the old position outside, so it is pulled in before listeners
      // hear of the change.
      state->position = clamp(state->position);
      NotifyControl(ControlChange::ProgressRange);
      return previous;
    }
    case PBM_SETRANGE32:
      state->rangeMin = static_cast<int>(wParam);
      state->rangeMax = static_cast<int>(lParam);
      state->position = clamp(state->position);
      NotifyControl(ControlChange::ProgressRange);
      return 0;
    case PBM_GETRANGE: return wParam ? state->rangeMin : state->rangeMax;
    case PBM_GETPOS: return state->position;
    case PBM_SETPOS: {
      const int previous = state->position;
      // The cast to int restores a negative position that SetPos passed as an unsigned WPARAM; it
      // is then clamped to the range.
      state->position = clamp(static_cast<int>(wParam));
      if (state->position != previous) NotifyControl(ControlChange::ProgressPosition);
      return previous;
    }
    case PBM_DELTAPOS: {
      const int previous = state->position;
      // Added in 64 bits, so a large delta stops at the range's end instead of overflowing.
      state->position = clamp(static_cast<long long>(previous) + static_cast<int>(wParam));
      if (state->position != previous) NotifyControl(ControlChange::ProgressPosition);
      return previous;
    }
    case PBM_SETSTEP: {
      const int previous = state->step;
      state->step = static_cast<int>(wParam);
      return previous;
    }
    case PBM_STEPIT: {
      // Past the end the bar starts again from the bottom of its range, as the control does.
      const int previous = state->position;
      long long next = static_cast<long long>(previous) + state->step;
      // The overshoot is carried to the other end. In a range of 0 to 100 with step 10, 95 leads
      // to 105 and then 5; with step -10, 5 leads to -5 and then 95. Landing exactly on 100 stays
      // there.
      if (next > state->rangeMax) next = state->rangeMin + (next - state->rangeMax);
      if (next < state->rangeMin) next = state->rangeMax - (state->rangeMin - next);
      // A step longer than the range can still overshoot after wrapping: 95 plus 250 gives 245,
      // which is cut to 100.
      state->position = clamp(next);
      // Unlike PBM_SETPOS, this notifies even when the position comes out unchanged, as with a
      // step of 0.
      NotifyControl(ControlChange::ProgressStep);
      return previous;
    }
    default: return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

}  // namespace zentrel::ui
