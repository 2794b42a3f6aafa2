/*
 * Implements a list box whose calls, apart from GetText and SubclassDlgItem, travel as LB_
 * messages through SendMessage to DefWindowProc, where the lines, selection, scroll position and
 * extent are changed. That state lives in detached_ until SubclassDlgItem attaches a control and
 * moves the collected lines into the control's own state. Changes are made first and announced
 * through NotifyControl afterwards, so whoever is notified finds the new state. Removed lines pass
 * through DeleteItemAt, which lets DeleteItem see their item data before they go.
 */
#include <algorithm>
#include <cctype>

#include "ui/framework/controls.h"
#include "ui/framework/framework.h"
#include "ui/framework/framework_internals.h"
#include "ui/framework/interface_thread.h"

namespace zentrel::ui {
namespace {

// The order of a sorted list box: case does not count.
bool SortsBefore(const std::string& a, const std::string& b) {
  // The casts matter because tolower is undefined for negative char values. Comparison goes
  // character by character, so "COM10" sorts before "com2".
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// Signed, so that indexes such as -1 compare correctly against it.
int Count(const ControlState& s) { return static_cast<int>(s.items.size()); }

}  // namespace

// Gives the base class a state to work on before any window exists, so lines can be added early.
CListBox::CListBox() { SetDetachedState(&detached_); }

CListBox::~CListBox() = default;

// The cast lets const getters share the message path; the messages they send only read state in
// DefWindowProc below.
LRESULT CListBox::Call(UINT message, WPARAM wParam, LPARAM lParam) const {
  return const_cast<CListBox*>(this)->SendMessage(message, wParam, lParam);
}

int CListBox::AddString(std::string_view text) {
  // A string_view need not end in NUL, but the message carries a bare pointer. The copy supplies
  // the terminator and outlives the call; text after an embedded NUL is lost.
  const std::string copy(text);
  return static_cast<int>(Call(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(copy.c_str())));
}

// An index of -1 appends. Unlike AddString, this never looks for the sorted place, even in a
// sorted list.
int CListBox::InsertString(int index, std::string_view text) {
  const std::string copy(text);
  return static_cast<int>(Call(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(copy.c_str())));
}

int CListBox::DeleteString(int index) { return static_cast<int>(Call(LB_DELETESTRING, static_cast<WPARAM>(index))); }
void CListBox::ResetContent() { Call(LB_RESETCONTENT); }
int CListBox::GetCount() const { return static_cast<int>(Call(LB_GETCOUNT)); }
int CListBox::GetCurSel() const { return static_cast<int>(Call(LB_GETCURSEL)); }
int CListBox::SetCurSel(int index) { return static_cast<int>(Call(LB_SETCURSEL, static_cast<WPARAM>(index))); }
int CListBox::GetTopIndex() const { return static_cast<int>(Call(LB_GETTOPINDEX)); }
int CListBox::SetTopIndex(int index) { return static_cast<int>(Call(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
// A bad index gives LB_ERR converted to unsigned, which looks the same as an item holding that
// value.
uintptr_t CListBox::GetItemData(int index) const {
  return static_cast<uintptr_t>(Call(LB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CListBox::SetItemData(int index, uintptr_t data) {
  return static_cast<int>(Call(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
// Reads the state directly instead of sending a message; a bad index gives an empty string, as an
// empty line does.
std::string CListBox::GetText(int index) const {
  const ControlState* s = State();
  if (!s || index < 0 || index >= Count(*s)) return {};
  return s->items[static_cast<size_t>(index)].text;
}
int CListBox::GetHorizontalExtent() const { return static_cast<int>(Call(LB_GETHORIZONTALEXTENT)); }
void CListBox::SetHorizontalExtent(int extent) { Call(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent)); }

BOOL CListBox::SubclassDlgItem(int id, CWnd* parent) {
  if (!CWnd::SubclassDlgItem(id, parent)) return FALSE;
  // Lines added while there was no window appear in the control now.
  ControlState& s = *MutableState();
  // Relies on the base call having switched MutableState away from detached_, since appending to
  // the vector being walked would invalidate the loop. Lines go to the end in their existing
  // order, without sorting.
  for (ListItem& item : detached_.items) {
    s.items.push_back(std::move(item));
    NotifyControl(ControlChange::ListInserted, Count(s) - 1);
  }
  // The wider extent wins, so attaching never narrows the control's scroll range.
  if (detached_.horizontalExtent > s.horizontalExtent) {
    s.horizontalExtent = detached_.horizontalExtent;
    NotifyControl(ControlChange::ListExtent);
  }
  if (s.curSel < 0 && detached_.curSel >= 0) s.curSel = detached_.curSel;
  // Emptied so that a later attach cannot add the same lines again.
  detached_ = ControlState{};
  return TRUE;
}

void CListBox::DrawItem(DRAWITEMSTRUCT*) {}
void CListBox::MeasureItem(MEASUREITEMSTRUCT*) {}
int CListBox::CompareItem(COMPAREITEMSTRUCT*) { return 0; }
void CListBox::DeleteItem(DELETEITEMSTRUCT*) {}

// The caller must pass a valid index, and must itself adjust the selection and top line and notify
// the host.
void CListBox::DeleteItemAt(size_t index) {
  ControlState& s = *MutableState();
  const ListItem item = s.items[index];
  // The line is still in the list while DeleteItem runs, so its index remains usable there. Item
  // data of 0 means there is nothing to report.
  if (item.data != 0) {
    // The owner hears of every line with item data before it goes.
    DELETEITEMSTRUCT info;
    info.CtlID = static_cast<UINT>(s.id);
    info.itemID = static_cast<int>(index);
    info.hwndItem = this;
    info.itemData = item.data;
    DeleteItem(&info);
  }
  s.items.erase(s.items.begin() + static_cast<std::ptrdiff_t>(index));
}

LRESULT CListBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ControlState* state = MutableState();
  if (!state) return CWnd::DefWindowProc(message, wParam, lParam);
  ControlState& s = *state;
  // Undoes the callers' cast to WPARAM, so -1 arrives as -1 again.
  const int index = static_cast<int>(static_cast<intptr_t>(wParam));
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      // A pending error fails just one insertion: it is returned and cleared before the list is
      // touched.
      if (failInsert_ != 0) {
        const LRESULT error = failInsert_;
        failInsert_ = 0;
        return error;
      }
      const std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      int at = Count(s);
      if (message == LB_ADDSTRING) {
        // Equal text goes after what is already there: "b" added to "A", "B", "c" lands at index
        // 2.
        if (s.style & style::kListSort) {
          at = 0;
          while (at < Count(s) && !SortsBefore(text, s.items[static_cast<size_t>(at)].text)) ++at;
        }
      } else if (index != -1) {
        // An index equal to the count is allowed and appends.
        if (index < 0 || index > Count(s)) return LB_ERR;
        at = index;
      }
      s.items.insert(s.items.begin() + at, ListItem{text, 0});
      // The selected line stays selected: its index moves with it.
      if (s.curSel >= at) ++s.curSel;
      NotifyControl(ControlChange::ListInserted, at);
      return at;
    }
    case LB_DELETESTRING: {
      if (index < 0 || index >= Count(s)) return LB_ERR;
      DeleteItemAt(static_cast<size_t>(index));
      if (s.curSel == index) s.curSel = -1;
      else if (s.curSel > index) --s.curSel;
      // Deleting one of five lines with the top at 4 pulls the top back to 3. The inner max keeps
      // the upper bound from falling below 0 when the list empties.
      s.topIndex = std::clamp(s.topIndex, 0, std::max(0, Count(s) - 1));
      NotifyControl(ControlChange::ListDeleted, index);
      return Count(s);
    }
    // Both messages remove lines from the end, giving DeleteItem its call for each one with data.
    // Destruction sends no ListReset.
    case LB_RESETCONTENT:
    case WM_DESTROY: {
      while (!s.items.empty()) DeleteItemAt(s.items.size() - 1);
      s.curSel = -1;
      s.topIndex = 0;
      if (message == LB_RESETCONTENT) NotifyControl(ControlChange::ListReset);
      return 0;
    }
    case LB_GETCOUNT: return Count(s);
    case LB_GETCURSEL: return s.curSel < 0 ? LB_ERR : s.curSel;
    case LB_SETCURSEL: {
      // Clearing the selection returns LB_ERR even though it succeeds, so callers cannot read that
      // result as a failure.
      if (index == -1) {
        s.curSel = -1;
        NotifyControl(ControlChange::ListSelection);
        return LB_ERR;
      }
      if (index < 0 || index >= Count(s)) return LB_ERR;
      s.curSel = index;
      NotifyControl(ControlChange::ListSelection);
      // Scroll the selected line into view.
      if (IsWindow()) {
        // The host may only be asked on its own thread, hence WithHost. The minimum of 1 prevents
        // a division by zero below.
        const int itemHeight = std::max(1, WithHost([&](Host& host) { return host.BaseUnits(*GetParent()).y; }));
        Rect client;
        GetClientRect(&client);
        const int visible = std::max(1, client.Height() / itemHeight);
        int top = s.topIndex;
        if (index < top) top = index;
        else if (index >= top + visible) top = index - visible + 1;
        if (top != s.topIndex) {
          s.topIndex = top;
          NotifyControl(ControlChange::ListTopIndex);
        }
      }
      return index;
    }
    case LB_GETTOPINDEX: return s.topIndex;
    case LB_SETTOPINDEX:
      // Index 0 is accepted even for an empty list.
      if (index < 0 || (index >= Count(s) && index != 0)) return LB_ERR;
      s.topIndex = index;
      NotifyControl(ControlChange::ListTopIndex);
      return 0;
    case LB_GETITEMDATA:
      if (index < 0 || index >= Count(s)) return LB_ERR;
      return static_cast<LRESULT>(s.items[static_cast<size_t>(index)].data);
    case LB_SETITEMDATA:
      // Like failInsert_, this fails one call and resets itself, before the index is checked.
      if (failItemData_) {
        failItemData_ = false;
        return LB_ERR;
      }
      if (index < 0 || index >= Count(s)) return LB_ERR;
      // The previous value is overwritten without a DeleteItem call.
      s.items[static_cast<size_t>(index)].data = static_cast<uintptr_t>(lParam);
      NotifyControl(ControlChange::ListItemData, index);
      return LB_OKAY;
    case LB_GETTEXTLEN:
      if (index < 0 || index >= Count(s)) return LB_ERR;
      return static_cast<LRESULT>(s.items[static_cast<size_t>(index)].text.size());
    case LB_GETHORIZONTALEXTENT: return s.horizontalExtent;
    case LB_SETHORIZONTALEXTENT:
      s.horizontalExtent = static_cast<int>(wParam);
      NotifyControl(ControlChange::ListExtent);
      return 0;
    // Without a window there is no parent to measure by, so the height is 0.
    case LB_GETITEMHEIGHT:
      return IsWindow() ? WithHost([&](Host& host) { return host.BaseUnits(*GetParent()).y; }) : 0;
    default: return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

}  // namespace zentrel::ui
