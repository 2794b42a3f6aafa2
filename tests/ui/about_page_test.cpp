// The About page: its template, its run-time class and factory, and the warning text
// set once, into a control that stays hidden.
#include "ui/pages/about_page.h"

#include <gtest/gtest.h>

#include <string>

#include "records/run_state.h"
#include "records/string_table.h"
#include "page_test_support.h"
#include "support/test_host.h"

namespace zentrel::ui {
namespace {

// Checks the page from three sides: the fixed layout in its template, an object made through its
// run-time class, and the warning text once the page has been shown in a sheet. The first two need
// no window. The last puts another page in front, because the page gets its window, and with it
// the text, only when it is first activated.
TEST(AboutPageTest, Template) {
  const DialogTemplate& t = AboutPageTemplate();
  EXPECT_EQ(t.id, 132u);
  EXPECT_EQ(t.caption, "About");
  EXPECT_EQ(t.size, (Size{350, 230}));
  EXPECT_EQ(t.fontName, "MS Sans Serif");
  EXPECT_EQ(t.fontPointSize, 8);
  ASSERT_EQ(t.controls.size(), 4u);
  const ControlTemplate& icon = t.controls[0];
  EXPECT_EQ(icon.kind, ControlKind::Icon);
  EXPECT_EQ(icon.iconResource, 128u);
  EXPECT_EQ(icon.rect, Rect::FromXYWH(23, 35, 20, 20));
  EXPECT_EQ(t.controls[1].kind, ControlKind::StaticText);
  EXPECT_EQ(t.controls[1].text, "Zentrel32 Version 1.06.04");
  EXPECT_EQ(t.controls[1].rect, Rect::FromXYWH(63, 35, 175, 8));
  EXPECT_EQ(t.controls[2].kind, ControlKind::StaticText);
  EXPECT_FALSE(t.controls[2].text.empty());
  EXPECT_EQ(t.controls[2].rect, Rect::FromXYWH(63, 49, 186, 8));
  const ControlTemplate* warning = t.FindControl(1008);
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->kind, ControlKind::StaticText);
  EXPECT_EQ(warning->text, "");
  EXPECT_EQ(warning->rect, Rect::FromXYWH(26, 179, 297, 40));
  EXPECT_EQ(warning->style & style::kVisible, 0u);
}

TEST(AboutPageTest, MadeByItsClassName) {
  EXPECT_STREQ(CAboutPage::classCAboutPage.className, "CAboutPage");
  // The factory returns an owning pointer to the base class; about points into the same object and
  // is good only while page lives. The class and the template are compared by address below, so an
  // equal copy would fail.
  std::unique_ptr<CPropertyPage> page = CAboutPage::classCAboutPage.createObject();
  auto* about = dynamic_cast<CAboutPage*>(page.get());
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->GetRuntimeClass(), &CAboutPage::classCAboutPage);
  EXPECT_EQ(about->Template(), &AboutPageTemplate());
  EXPECT_FALSE(about->IsWindow());
}

TEST(AboutPageTest, TheWarningIsSetOnceAndStaysHidden) {
  ResetRunState();
  TestHost host;
  CAboutPage about;
  CPropertyPage other(AboutPageTemplate());
  // Declared after the two pages, so it is destroyed before the pages whose addresses it is given.
  pagetest::MainWindowStandIn window;
  ASSERT_TRUE(window.Open({&other, &about}));
  EXPECT_FALSE(about.IsWindow()) << "made before its first showing";
  ASSERT_TRUE(window.sheet.SetActivePage(1));
  const std::string warning = LoadStringResource(103);
  // A search backwards from position 0 can match only at the very start, so this is a prefix test.
  ASSERT_EQ(warning.rfind("Warning :", 0), 0u);
  EXPECT_EQ(about.GetDlgItemText(1008), warning);
  EXPECT_FALSE(about.GetDlgItem(1008)->IsWindowVisible());
  // Coming back to the page does not set it again.
  about.SetDlgItemText(1008, "changed since");
  // Leaving and returning activates the page a second time. The changed text would be overwritten
  // here if the warning were set on each activation.
  ASSERT_TRUE(window.sheet.SetActivePage(0));
  ASSERT_TRUE(window.sheet.SetActivePage(1));
  EXPECT_EQ(about.GetDlgItemText(1008), "changed since");
  EXPECT_TRUE(host.Boxes().empty());
  ResetRunState();
}

}  // namespace
}  // namespace zentrel::ui
