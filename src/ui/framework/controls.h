// The control classes: typed access to a dialog's controls and their default
// behaviour (what the system's control does with its messages). A member control
// object is bound to its control by the dialog's data exchange (DDX_Control).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/framework/window.h"

namespace zentrel::ui {

class CStatic : public CWnd {
 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Push buttons, check boxes, radio buttons and group boxes.
class CButton : public CWnd {
 public:
  int GetCheck() const;
  void SetCheck(int check);

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// An edit control: WM_CHAR appends a printable character and backspace removes the
// last one (the caret stays at the end); the text is the window text.
class CEdit : public CWnd {
 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

struct DRAWITEMSTRUCT {
  UINT CtlType = 2;  // ODT_LISTBOX
  UINT CtlID = 0;
  int itemID = -1;
  UINT itemAction = 0;  // ODA_*
  UINT itemState = 0;   // ODS_*
  CWnd* hwndItem = nullptr;
  CDC* hDC = nullptr;
  Rect rcItem;
  uintptr_t itemData = 0;
};
struct MEASUREITEMSTRUCT {
  UINT CtlType = 2;
  UINT CtlID = 0;
  int itemID = -1;
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  uintptr_t itemData = 0;
};
struct COMPAREITEMSTRUCT {
  UINT CtlType = 2;
  UINT CtlID = 0;
  CWnd* hwndItem = nullptr;
  int itemID1 = -1;
  uintptr_t itemData1 = 0;
  int itemID2 = -1;
  uintptr_t itemData2 = 0;
};
struct DELETEITEMSTRUCT {
  UINT CtlType = 2;
  UINT CtlID = 0;
  int itemID = -1;
  CWnd* hwndItem = nullptr;
  uintptr_t itemData = 0;
};

// A list box. Without a window (never bound, or its dialog destroyed) it keeps its
// lines in memory and shows nothing; binding moves them into the control.
// Every line removed (LB_DELETESTRING, LB_RESETCONTENT, the window's destruction)
// that carries item data other than 0 is passed to DeleteItem first.
class CListBox : public CWnd {
 public:
  CListBox();
  ~CListBox() override;

  int AddString(std::string_view text);
  int InsertString(int index, std::string_view text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetTopIndex() const;
  int SetTopIndex(int index);
  uintptr_t GetItemData(int index) const;
  int SetItemData(int index, uintptr_t data);
  std::string GetText(int index) const;
  int GetHorizontalExtent() const;
  void SetHorizontalExtent(int extent);

  // Owner-drawn lists: the framework calls these (hosts through PaintListItem).
  virtual void DrawItem(DRAWITEMSTRUCT* item);
  virtual void MeasureItem(MEASUREITEMSTRUCT* item);
  virtual int CompareItem(COMPAREITEMSTRUCT* item);
  virtual void DeleteItem(DELETEITEMSTRUCT* item);

  BOOL SubclassDlgItem(int id, CWnd* parent) override;

  // Test hook: make the list refuse the next AddString/InsertString (LB_ERRSPACE or
  // LB_ERR) or the next SetItemData, as a full list box does.
  void FailNextInsertForTesting(LRESULT error) { failInsert_ = error; }
  void FailNextItemDataForTesting() { failItemData_ = true; }

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // Sends the call through the window procedure, also without a window.
  LRESULT Call(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  void DeleteItemAt(size_t index);
  ControlState detached_;
  LRESULT failInsert_ = 0;
  bool failItemData_ = false;
};

// A progress bar: range 0..100 and step 10 until changed.
class CProgressCtrl : public CWnd {
 public:
  void SetRange32(int lower, int upper);
  int SetPos(int position);
  int GetPos() const;
  int SetStep(int step);
  int StepIt();

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace zentrel::ui
