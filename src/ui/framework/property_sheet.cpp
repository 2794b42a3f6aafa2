/*
 * Shows one page at a time out of a list of pages that it points to but does not own. Create makes
 * the sheet's window and runs OnInitDialog, which activates a page; SetActivePage then asks the
 * old page to leave, hides it, and creates or shows the new one. active_ links these steps and is
 * -1 before the first page is chosen and again after the window is destroyed.
 */
#include "ui/framework/property_sheet.h"

#include <algorithm>

#include "ui/framework/framework.h"

namespace zentrel::ui {

CPropertyPage::CPropertyPage(const DialogTemplate& source) : CDialog(source, nullptr) {}

bool CPropertyPage::CreatePageWindow(CPropertySheet* sheet) {
  // Set before the window is made, so code that runs during creation can already call GetSheet.
  sheet_ = sheet;
  modal_ = false;
  return CreateAndInitialise(sheet, WindowKind::PropertyPage);
}

CPropertySheet::CPropertySheet(std::string caption, CWnd* parent)
    : sheetCaption_(std::move(caption)), parentAtConstruction_(parent) {}

CPropertySheet::~CPropertySheet() {
  // The pages may be gone already (they are often members of the sheet's class).
  pages_.clear();
  active_ = -1;
  // DestroyWindow sends WM_DESTROY, and handlers mapped by a derived class must not run once that
  // part of the object is gone.
  ClearMessageMap();
  DestroyWindow();
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page || std::find(pages_.begin(), pages_.end(), page) != pages_.end()) return;
  pages_.push_back(page);
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(active_); }

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

BOOL CPropertySheet::SetActivePage(int index) {
  CPropertyPage* page = GetPage(index);
  if (!page || !IsWindow()) return FALSE;
  if (index == active_ && page->IsWindow()) return TRUE;
  if (CPropertyPage* old = GetActivePage(); old && old->IsWindow()) {
    // A page can refuse to be left: on FALSE it stays visible and active_ is unchanged.
    if (!old->OnKillActive()) return FALSE;
    old->ShowWindow(SW_HIDE);
  }
  active_ = index;
  // A page's window, and its initialisation, come with its first showing only.
  if (!page->IsWindow() && !page->CreatePageWindow(this)) return FALSE;
  page->OnSetActive();
  page->ShowWindow(SW_SHOW);
  NotifyHost(WindowChange::ActivePage);
  return TRUE;
}

BOOL CPropertySheet::Create(CWnd* parent, uint32_t windowStyle, uint32_t exStyle) {
  if (IsWindow()) return FALSE;
  if (windowStyle == 0) windowStyle = style::kChild | style::kVisible;
  // Takes the largest width and height separately, in dialog units: pages of 200 x 150 and 180 x
  // 170 give a sheet of 200 x 170.
  Size size;
  for (const CPropertyPage* page : pages_) {
    size.cx = std::max(size.cx, page->Template()->size.cx);
    size.cy = std::max(size.cy, page->Template()->size.cy);
  }
  CWnd* host = parent ? parent : parentAtConstruction_;
  if (!CreateBare(WindowKind::PropertySheet, host, sheetCaption_, size, windowStyle, exStyle)) return FALSE;
  OnInitDialog();
  return TRUE;
}

BOOL CPropertySheet::OnInitDialog() {
  if (!pages_.empty()) SetActivePage(active_ >= 0 && active_ < GetPageCount() ? active_ : 0);
  return TRUE;
}

LRESULT CPropertySheet::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case PSM_SETCURSEL: return SetActivePage(static_cast<int>(wParam));
    case PSM_GETCURRENTPAGEHWND: return reinterpret_cast<LRESULT>(GetActivePage());
    default: return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

void CPropertySheet::OnWindowDestroyed() { active_ = -1; }

}  // namespace zentrel::ui
