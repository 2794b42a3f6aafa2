#include "ui/pages/property_sheet_page.h"

namespace zentrel::ui {

CPropertySheetPage::CPropertySheetPage() : CPropertySheet(std::string()) {
  AddPage(&generalPage);
  AddPage(&keepDataPage);
  AddPage(&verifyPage);
  AddPage(&aboutPage);
}

CPropertySheetPage::~CPropertySheetPage() {
  // The sheet's window goes before the pages it shows: each page still exists when
  // the sheet takes its window down.
  ClearMessageMap();
  DestroyWindow();
}

BOOL CPropertySheetPage::OnInitDialog() {
  const BOOL result = CPropertySheet::OnInitDialog();
  SetActivePage(&generalPage);
  return result;
}

}  // namespace zentrel::ui
