// The list box of the General page's three lists: every line carries a record with
// its text and background colour, the list owns those records, and adding a line
// widens the horizontal extent to the widest text so far. Without a window (a
// silent run's page) the lines are kept in memory and nothing is shown.
#pragma once

#include <list>
#include <string>

#include "records/page_context.h"
#include "ui/framework/framework.h"

namespace zentrel::ui {

// One line's colours; attached to the line as its item data.
class ColorLine {
 public:
  ColorLine();
  virtual ~ColorLine();
  ColorLine(const ColorLine&) = delete;
  ColorLine& operator=(const ColorLine&) = delete;

  COLORREF textColor = 0;
  COLORREF backgroundColor = 0;

  // Records alive and records destroyed so far in the process (for tests that
  // check every record is destroyed exactly once).
  static int Alive();
  static int Destroyed();
};

class CColorListBox : public CListBox, public LineList {
 public:
  CColorListBox();
  ~CColorListBox() override;

  // LB_ADDSTRING: at the end, or at the sorted place of a sorted list. The new
  // line's index, or -1 when the list refused the line.
  int AddLine(const std::string& text) override;
  // LB_INSERTSTRING at `index` (-1: the end), never sorted. The new line's index, or
  // the list's error (-1 or -2).
  int InsertLine(int index, const std::string& text) override;
  // Stores the colour, repaints the list, returns the colour before.
  COLORREF SetHighlightColor(COLORREF color);
  COLORREF HighlightColor() const { return highlightColor_; }

  // LineList.
  int GetCount() const override { return CListBox::GetCount(); }
  void SetCurSel(int index) override { CListBox::SetCurSel(index); }
  int GetTopIndex() const override { return CListBox::GetTopIndex(); }
  void ResetContent() override { CListBox::ResetContent(); }

  void DrawItem(DRAWITEMSTRUCT* item) override;
  void MeasureItem(MEASUREITEMSTRUCT* item) override;
  int CompareItem(COMPAREITEMSTRUCT* item) override;
  void DeleteItem(DELETEITEMSTRUCT* item) override;

  size_t OwnedRecordCount() const { return ownedLines_.size(); }

 private:
  // Steps after the line is in: the record, its colours, the extent.
  int AttachRecord(int index, const std::string& text);
  bool Owns(const ColorLine* line) const;
  void OnDestroy();

  std::list<ColorLine*> ownedLines_;
  COLORREF highlightColor_;
};

}  // namespace zentrel::ui
