#include "ui/pages/about_page.h"

#include "records/string_table.h"

namespace zentrel::ui {

const RuntimeClassRecord CAboutPage::classCAboutPage{"CAboutPage", &CAboutPage::CreateObject};

CAboutPage::CAboutPage() : CPropertyPage(AboutPageTemplate()) {}

std::unique_ptr<CPropertyPage> CAboutPage::CreateObject() { return std::make_unique<CAboutPage>(); }

BOOL CAboutPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // Only the text is set: the control's hidden style is left as the template made it.
  SetDlgItemText(about_page::kWarningTextId, LoadStringResource(about_page::kWarningString));
  return TRUE;
}

}  // namespace zentrel::ui
