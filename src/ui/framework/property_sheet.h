// A property sheet: a child window with one tab per page. A page's window is made,
// and its OnInitDialog run, the first time the page becomes active; switching away
// only hides it, so coming back does not initialise it again.
#pragma once

#include <string>
#include <vector>

#include "ui/framework/dialog.h"

namespace zentrel::ui {

class CPropertySheet;

class CPropertyPage : public CDialog {
 public:
  // The template's caption is the tab label.
  explicit CPropertyPage(const DialogTemplate& source);

  virtual BOOL OnSetActive() { return TRUE; }
  virtual BOOL OnKillActive() { return TRUE; }
  CPropertySheet* GetSheet() const { return sheet_; }
  // Pages are not run modally, and OK or Cancel inside a page does not close it:
  // the sheet's owner decides that.
  intptr_t DoModal() override { return -1; }
  void OnOK() override {}
  void OnCancel() override {}

 private:
  friend class CPropertySheet;
  bool CreatePageWindow(CPropertySheet* sheet);
  CPropertySheet* sheet_ = nullptr;
};

class CPropertySheet : public CWnd {
 public:
  explicit CPropertySheet(std::string caption = {}, CWnd* parent = nullptr);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(const CPropertyPage* page) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const { return active_; }
  // Makes the page active: creates its window on first use (OnInitDialog), hides the
  // page shown before. FALSE for an unknown page or while the sheet has no window.
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);

  // Creates the sheet as a modeless child window of `parent` (style: WS_CHILD and
  // WS_VISIBLE unless given) and runs OnInitDialog.
  BOOL Create(CWnd* parent, uint32_t windowStyle = 0, uint32_t exStyle = 0);
  // The framework's own initialisation: the first page becomes active.
  virtual BOOL OnInitDialog();

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowDestroyed() override;

 private:
  std::string sheetCaption_;
  CWnd* parentAtConstruction_;
  std::vector<CPropertyPage*> pages_;
  int active_ = -1;
};

}  // namespace zentrel::ui
