// The property sheet: pages get their window and run OnInitDialog on their first
// showing only; the tab the host reports selects the page.
#include "ui/framework/property_sheet.h"

#include <gtest/gtest.h>

#include "records/run_state.h"
#include "support/test_host.h"
#include "ui/page_test_support.h"
#include "ui/framework/framework.h"

namespace zentrel::ui {
namespace {

// Builds a two-page sheet from small child templates and checks when each page gets its window and
// which page is showing. The pages count their OnInitDialog and OnSetActive calls, so a test can
// tell a first showing from a later one. The fixture creates the parent window first, each test
// then creates its own sheet in it, and pages are changed directly by index or through the host's
// tab input.
DialogTemplate PageTemplate(uint32_t id, std::string caption) {
  DialogTemplate t;
  t.id = id;
  t.caption = std::move(caption);
  t.size = {350, 230};
  t.style = style::kChild | style::kCaption;
  t.controls = {ctl::Make(ControlKind::AutoCheckBox, 1019, "Box", Rect::FromXYWH(5, 5, 60, 10))};
  return t;
}

const DialogTemplate& FirstTemplate() {
  // Static, so the returned reference stays valid for as long as the pages built from it.
  static const DialogTemplate t = PageTemplate(129, "General Page");
  return t;
}
const DialogTemplate& SecondTemplate() {
  static const DialogTemplate t = PageTemplate(130, "Keep Data Page");
  return t;
}

class CountingPage : public CPropertyPage {
 public:
  explicit CountingPage(const DialogTemplate& t) : CPropertyPage(t) {}
  BOOL OnInitDialog() override {
    ++initialised;
    // Counts first and then hands over to the base class, so the page is still initialised in the
    // normal way.
    return CPropertyPage::OnInitDialog();
  }
  BOOL OnSetActive() override {
    ++activated;
    return TRUE;
  }
  int initialised = 0;
  int activated = 0;
};

class Sheet : public CPropertySheet {
 public:
  Sheet() {
    // Both members are fully built before the constructor body runs. The order of these calls
    // fixes the indexes: first is page 0 and second is page 1.
    AddPage(&first);
    AddPage(&second);
  }
  CountingPage first{FirstTemplate()};
  CountingPage second{SecondTemplate()};
};

class PropertySheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    ASSERT_TRUE(window.Create());
  }
  void TearDown() override { ResetRunState(); }
  // Declared before the window, so the host is constructed earlier and destroyed later than the
  // window that works with it.
  TestHost host;
  CDialog window{pagetest::MainWindowTemplate()};
};

TEST_F(PropertySheetTest, OnlyTheFirstPageIsInitialisedWhenTheSheetIsCreated) {
  Sheet sheet;
  ASSERT_TRUE(sheet.Create(&window));
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_EQ(sheet.first.initialised, 1);
  EXPECT_TRUE(sheet.first.IsWindow());
  EXPECT_EQ(sheet.second.initialised, 0);
  EXPECT_FALSE(sheet.second.IsWindow());
  EXPECT_EQ(sheet.first.GetParent(), &sheet);
}

TEST_F(PropertySheetTest, APageIsInitialisedOnItsFirstShowingOnly) {
  Sheet sheet;
  ASSERT_TRUE(sheet.Create(&window));
  // The second page is entered three times in 1, 0, 1, 0, 1, which gives the activation count of 3
  // below, while its initialisation count stays at 1.
  for (int index : {1, 0, 1, 0, 1}) ASSERT_TRUE(sheet.SetActivePage(index));
  EXPECT_EQ(sheet.first.initialised, 1);
  EXPECT_EQ(sheet.second.initialised, 1);
  EXPECT_EQ(sheet.second.activated, 3);
  EXPECT_TRUE(sheet.second.IsShown());
  EXPECT_FALSE(sheet.first.IsShown());
  // With two pages the valid indexes are 0 and 1, so 2 is refused.
  EXPECT_FALSE(sheet.SetActivePage(2));
}

TEST_F(PropertySheetTest, TheTabTheUserChoosesSelectsThePage) {
  Sheet sheet;
  ASSERT_TRUE(sheet.Create(&window));
  host_input::SelectPage(sheet, 1);
  // The choice arrives as a message, so the queue is emptied before the active page is checked.
  while (PumpOneMessage()) {
  }
  EXPECT_EQ(sheet.GetActivePage(), &sheet.second);
  EXPECT_TRUE(host.WasShown(130));
}

TEST_F(PropertySheetTest, OkOrCancelInsideAPageLeavesItShown) {
  Sheet sheet;
  ASSERT_TRUE(sheet.Create(&window));
  sheet.first.SendMessage(WM_COMMAND, IDOK);
  sheet.first.SendMessage(WM_COMMAND, IDCANCEL);
  EXPECT_TRUE(sheet.first.IsShown());
  EXPECT_TRUE(sheet.first.IsWindow());
}

TEST_F(PropertySheetTest, TheSheetSitsInTheFramesRectangle) {
  Sheet sheet;
  ASSERT_TRUE(sheet.Create(&window));
  Rect frame;
  window.GetDlgItem(1000)->GetWindowRect(&frame);
  // A child window is placed in its parent's client coordinates, while GetWindowRect gives screen
  // coordinates.
  window.ScreenToClient(&frame);
  sheet.SetWindowPos(nullptr, frame.left, frame.top, frame.Width(), frame.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  // 7 x 0 dialog units with base units 6 x 13: 11 x 0 pixels.
  EXPECT_EQ(sheet.WindowRect(), Rect::FromXYWH(11, 0, 549, 418));
}

TEST_F(PropertySheetTest, DestroyingTheWindowLeavesThePagesToBeShownAgain) {
  Sheet sheet;
  ASSERT_TRUE(sheet.Create(&window));
  sheet.SetActivePage(1);
  window.DestroyWindow();
  EXPECT_FALSE(sheet.IsWindow());
  EXPECT_FALSE(sheet.first.IsWindow());
  EXPECT_FALSE(sheet.second.IsWindow());
  // Only the windows are gone; the sheet still holds both page objects.
  EXPECT_EQ(sheet.GetPageCount(), 2);
}

}  // namespace
}  // namespace zentrel::ui
