// The main window's property sheet: the General, Keep Data, Verify and About pages,
// in that order. Building it builds the pages, so the General page reads the current
// ROM (and may check the setup password) as soon as the main window object exists.
#pragma once

#include "ui/framework/framework.h"
#include "ui/pages/about_page.h"
#include "ui/pages/general_page.h"
#include "ui/pages/keep_data_page.h"
#include "ui/pages/verify_page.h"

namespace zentrel::ui {

class CPropertySheetPage : public CPropertySheet {
 public:
  CPropertySheetPage();
  ~CPropertySheetPage() override;

  // The framework's own initialisation, then the General page becomes active.
  BOOL OnInitDialog() override;

  // Members, in the order they are built and added.
  CGeneralPage generalPage;    // template 129
  CKeepDataPage keepDataPage;  // template 130
  CVerifyPage verifyPage;      // template 131
  CAboutPage aboutPage;        // template 132
};

}  // namespace zentrel::ui
