/*
 * Keeps a colour record beside each list line and paints the line from it. Adding puts the text in
 * first; AttachRecord then links a new record through the line's item data and enters it in
 * ownedLines_, and DrawItem finds the colours by the same pointer. ownedLines_ decides who frees:
 * DeleteItem, OnDestroy and the destructor delete only what it still holds and take it out, so a
 * record cannot be freed twice.
 */
#include "ui/pages/color_list_box.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace zentrel::ui {
namespace {
std::atomic<int> aliveRecords{0};
std::atomic<int> destroyedRecords{0};
}  // namespace

ColorLine::ColorLine() { ++aliveRecords; }
ColorLine::~ColorLine() {
  --aliveRecords;
  ++destroyedRecords;
}
int ColorLine::Alive() { return aliveRecords.load(); }
int ColorLine::Destroyed() { return destroyedRecords.load(); }

CColorListBox::CColorListBox() : highlightColor_(GetSysColor(COLOR_HIGHLIGHT)) {
  // The records are freed before the default handling. Should a line's delete notice still arrive
  // afterwards, DeleteItem finds nothing in ownedLines_ and leaves the stale pointer alone.
  MapMessage(WM_DESTROY, [this](WPARAM, LPARAM) {
    OnDestroy();
    return Default();
  });
}

CColorListBox::~CColorListBox() {
  for (ColorLine* line : ownedLines_) delete line;
  ownedLines_.clear();
}

int CColorListBox::AddLine(const std::string& text) {
  const int index = AddString(text);
  if (index == LB_ERR) return -1;
  return AttachRecord(index, text);
}

int CColorListBox::InsertLine(int index, const std::string& text) {
  const int at = InsertString(index, text);
  if (at == LB_ERR || at == LB_ERRSPACE) return at;
  return AttachRecord(at, text);
}

int CColorListBox::AttachRecord(int index, const std::string& text) {
  // Without memory for a record the line stays, drawn in the system's colours.
  auto* line = new (std::nothrow) ColorLine();
  if (line) {
    // Only a record that the list accepted enters ownedLines_. A refused one is deleted here,
    // since nothing else would point to it.
    if (SetItemData(index, reinterpret_cast<uintptr_t>(line)) == LB_ERR) {
      delete line;
      return index;
    }
    line->textColor = GetSysColor(COLOR_WINDOWTEXT);
    line->backgroundColor = GetSysColor(COLOR_WINDOW);
    ownedLines_.push_back(line);
  }
  // The extent follows the widest text added so far; removing lines never shrinks it.
  int width = 0;
  {
    CClientDC dc(this);
    width = dc.GetTextExtent(text).cx;
  }
  // With an extent of 120 and a new text 90 wide, it stays 120.
  SetHorizontalExtent(std::max(GetHorizontalExtent(), width));
  return index;
}

COLORREF CColorListBox::SetHighlightColor(COLORREF color) {
  const COLORREF previous = highlightColor_;
  highlightColor_ = color;
  RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  return previous;
}

bool CColorListBox::Owns(const ColorLine* line) const {
  return std::find(ownedLines_.begin(), ownedLines_.end(), line) != ownedLines_.end();
}

void CColorListBox::DrawItem(DRAWITEMSTRUCT* item) {
  // An itemID of -1 means that there is no line to draw, as in an empty list that has the focus.
  if (!item || item->itemID == -1 || !item->hDC) return;
  CDC& dc = *item->hDC;
  // Only a record this list still owns is read; any other line uses the system colours.
  const auto* line = reinterpret_cast<const ColorLine*>(item->itemData);
  COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  COLORREF background = GetSysColor(COLOR_WINDOW);
  if (line && Owns(line)) {
    text = line->textColor;
    background = line->backgroundColor;
  }
  // A selected line shows on the list's highlight colour.
  if (item->itemState & ODS_SELECTED) background = highlightColor_;
  dc.FillSolidRect(item->rcItem, background);
  const COLORREF oldText = dc.SetTextColor(text);
  const COLORREF oldBackground = dc.SetBkColor(background);
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  Rect area = item->rcItem;
  dc.DrawText(GetText(item->itemID), &area, DT_VCENTER);
  // The device context is the caller's, so its mode and colours go back as they were.
  dc.SetBkMode(oldMode);
  dc.SetBkColor(oldBackground);
  dc.SetTextColor(oldText);
}

void CColorListBox::MeasureItem(MEASUREITEMSTRUCT*) {}

int CColorListBox::CompareItem(COMPAREITEMSTRUCT*) { return 0; }

void CColorListBox::DeleteItem(DELETEITEMSTRUCT* item) {
  if (item) {
    auto* line = reinterpret_cast<ColorLine*>(item->itemData);
    // The pointer is only compared here, not followed, so item data that is no record of this list
    // does no harm.
    const auto it = std::find(ownedLines_.begin(), ownedLines_.end(), line);
    if (it != ownedLines_.end()) {
      ownedLines_.erase(it);
      delete line;
    }
  }
  CListBox::DeleteItem(item);
}

void CColorListBox::OnDestroy() {
  for (ColorLine* line : ownedLines_) delete line;
  ownedLines_.clear();
}

}  // namespace zentrel::ui
