// The real main window in Qt's widgets: its sheet as tabs on the hidden frame's place
// with the buttons below, a click on a tab that makes the page, Help's box, the
// notification icon that brings the hidden window back, and the logo screen first.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <atomic>

#include "records/string_table.h"
#include "program_fixture.h"
#include "ui/framework/message_queue.h"
#include "ui/pages/main_window.h"

namespace zentrel::ui::qttest {
namespace {

using namespace main_window;

// The real main window runs modally, and the checks run inside its loop from a callback tied to
// its template. ShowAndThen registers that callback, makes the window the main one and blocks in
// DoModal; after the test's own steps the callback clicks Exit, which lets the call return. What
// remains after closing, such as recorded boxes or the order of windows, is checked after that.
class MainWindowTest : public ProgramTest {
 protected:
  // Shows the window modally; `whileShown` runs in its loop, then Exit closes it.
  intptr_t ShowAndThen(CZentrelDlg& window, std::function<void(qt::DialogSurface&)> whileShown) {
    // Registered before DoModal, since nothing after that call runs until the window closes. The
    // window is held by reference and has to outlive the loop, as the tests' local variables do.
    script.WhenShown(kTemplateId, [&window, whileShown](qt::DialogSurface& surface) {
      whileShown(surface);
      // Exit is clicked only while the window exists and is not already ending, so a callback may
      // close it by itself.
      if (window.IsWindow() && !window.EndRequested()) ClickControl(window, kExitId);
    });
    SetMainWnd(&window);
    return window.DoModal();
  }
  WindowScript script;
};

TEST_F(MainWindowTest, TheSheetLiesOnTheFrameAndTheButtonsBelowIt) {
  CZentrelDlg window;
  // The checks sit in a callback, which would pass unnoticed if it never ran; this flag proves
  // that it did.
  bool ran = false;
  ShowAndThen(window, [&](qt::DialogSurface& surface) {
    ran = true;
    EXPECT_EQ(surface.windowTitle(), "Zentrel V1.06.05");
    auto* sheet = surface.findChild<QTabWidget*>();
    ASSERT_NE(sheet, nullptr);
    Rect frame = MainWindowTemplate().FindControl(kSheetFrameId)->rect;
    // The template gives the frame in dialog units, while Qt's geometry is in pixels, so it is
    // mapped before the comparison.
    window.MapDialogRect(&frame);
    EXPECT_EQ(sheet->geometry(), QRect(frame.left, frame.top, frame.Width(), frame.Height()));
    EXPECT_FALSE(ControlWidget(window, kSheetFrameId)->isVisible());
    EXPECT_FALSE(ControlWidget(window, kOkId)->isVisible());
    for (int id : {kExitId, kHelpId, kSaveSettingId, kStartupBoxId}) {
      QWidget* button = ControlWidget(window, id);
      ASSERT_NE(button, nullptr) << id;
      EXPECT_TRUE(button->isVisible()) << id;
      // QRect's bottom is the last row inside it: a sheet from 10 with height 100 ends at 109, and
      // a button directly below starts at 110.
      EXPECT_GE(button->geometry().top(), sheet->geometry().bottom()) << id;
    }
  });
  EXPECT_TRUE(ran);
}

// While the ROM is written the General page takes Exit and the close control away:
// the button is disabled, the frame has no close button and its system menu's Close
// is greyed; both come back after.
TEST_F(MainWindowTest, ExitAndTheCloseButtonAreOffWhileTheRomIsWritten) {
  CZentrelDlg window;
  ShowAndThen(window, [&](qt::DialogSurface& surface) {
    GeneralPageContext& page = window.propertySheet.generalPage;
    EXPECT_TRUE(surface.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    page.AllowClosing(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ControlWidget(window, kExitId)->isEnabled());
    EXPECT_FALSE(surface.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(surface.isVisible());
    // The frame's close is refused while it lasts.
    host_input::Close(window);
    QCoreApplication::processEvents();
    RunMessageLoopUntil([] { return true; });
    EXPECT_TRUE(window.IsWindow());
    EXPECT_FALSE(window.EndRequested());
    page.AllowClosing(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ControlWidget(window, kExitId)->isEnabled());
    EXPECT_TRUE(surface.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  });
}

// Tab goes through the controls in the templates' order: the main window's own row
// (Exit, Help, the start-up box, Save Setting, as its template lists them), then the
// sheet's tabs and the General page's controls in its template's order, and round again.
TEST_F(MainWindowTest, TabFollowsTheTemplatesControlOrder) {
  CZentrelDlg window;
  ShowAndThen(window, [&](qt::DialogSurface& surface) {
    CGeneralPage& general = window.propertySheet.generalPage;
    QTabWidget* sheet = surface.findChild<QTabWidget*>();
    ASSERT_NE(sheet, nullptr);
    std::vector<QWidget*> expected = {ControlWidget(window, kExitId), ControlWidget(window, kHelpId),
                                      ControlWidget(window, kStartupBoxId), ControlWidget(window, kSaveSettingId),
                                      sheet->tabBar()};
    for (int id : {general_page::kLoadButtonId, general_page::kSaveButtonId, general_page::kFlashButtonId,
                   general_page::kRomInfoListId, general_page::kNewBiosListId, general_page::kStatusListId}) {
      QWidget* control = ControlWidget(general, id);
      if (control && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)) expected.push_back(control);
    }
    // The chain of widgets Tab reaches, from Exit round to Exit.
    std::vector<QWidget*> reached;
    QWidget* at = expected.front();
    for (int step = 0; step < 200; ++step) {
      if (at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) &&
          std::find(expected.begin(), expected.end(), at) != expected.end())
        reached.push_back(at);
      at = at->nextInFocusChain();
      if (at == expected.front()) break;
    }
    EXPECT_EQ(reached, expected);
  });
}

TEST_F(MainWindowTest, ClickingATabMakesThatPageAndShowsIt) {
  CZentrelDlg window;
  ShowAndThen(window, [&](qt::DialogSurface& surface) {
    auto* sheet = surface.findChild<QTabWidget*>();
    ASSERT_NE(sheet, nullptr);
    // A page has no window until its tab is first chosen; index 2 is the Verify page.
    EXPECT_FALSE(window.propertySheet.verifyPage.IsWindow());
    QTabBar* tabs = sheet->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(2).center());
    Pump();
    EXPECT_EQ(window.propertySheet.GetActiveIndex(), 2);
    ASSERT_TRUE(window.propertySheet.verifyPage.IsWindow());
    qt::DialogSurface* page = qt::SurfaceOf(window.propertySheet.verifyPage);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    // Leaving a page hides it but keeps its surface, which the return to tab 0 shows again.
    EXPECT_FALSE(qt::SurfaceOf(window.propertySheet.generalPage)->isVisible());
    // And back: the General page was not made again.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    Pump();
    EXPECT_EQ(window.propertySheet.GetActiveIndex(), 0);
    EXPECT_TRUE(qt::SurfaceOf(window.propertySheet.generalPage)->isVisible());
  });
}

TEST_F(MainWindowTest, HelpShowsTheUsageInAnInformationBox) {
  CZentrelDlg window;
  BoxAnswers boxes;
  boxes.Answer(QMessageBox::Ok);
  ShowAndThen(window, [&](qt::DialogSurface&) { ClickControl(window, kHelpId); });
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text.toStdString(), LoadStringResource(strings::kUsage));
  EXPECT_EQ(boxes.Boxes()[0].caption, "Zentrel V1.06.05");  // the window's own caption
  EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Information);
  EXPECT_EQ(boxes.Boxes()[0].buttons, QStringList{"OK"});
}

TEST_F(MainWindowTest, TheStartupBoxClickedWritesTheRunEntry) {
  CZentrelDlg window;
  ShowAndThen(window, [&](qt::DialogSurface&) {
    // The box must start unchecked, otherwise the click would clear it instead of setting the
    // entry.
    EXPECT_FALSE(ControlAs<QCheckBox>(window, kStartupBoxId)->isChecked());
    ClickControl(window, kStartupBoxId);
    EXPECT_TRUE(ControlAs<QCheckBox>(window, kStartupBoxId)->isChecked());
    EXPECT_TRUE(window.IsStartupEntrySet());
  });
}

TEST_F(MainWindowTest, ADoubleClickOnTheIconBringsTheHiddenWindowBack) {
  CZentrelDlg window;
  ShowAndThen(window, [&](qt::DialogSurface& surface) {
    // OnOK hides the window and puts its icon in the tray; it does not end the modal loop.
    window.OnOK();  // its button is hidden and disabled: only the framework reaches it
    Pump();
    EXPECT_FALSE(surface.isVisible());
    QSystemTrayIcon* icon = host->Tray().Find(&window, kTrayIconId);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), "Zentrel");
    // The signal is emitted directly, so the test needs no real tray to click on.
    emit icon->activated(QSystemTrayIcon::DoubleClick);
    Pump();
    EXPECT_TRUE(surface.isVisible());
    // The icon goes when the window returns, so the two are not there together.
    EXPECT_EQ(host->Tray().Find(&window, kTrayIconId), nullptr);
  });
}

TEST_F(MainWindowTest, TheLogoScreenShowsAndClosesBeforeTheWindow) {
  // The logo's two seconds pass on a clock the test moves on.
  std::atomic<int64_t> offsetMs{0};
  const auto base = std::chrono::steady_clock::now();
  // The clock stands still at base until the test raises the offset, so the logo cannot time out
  // early on a slow machine.
  SetClockForTesting([&] { return base + std::chrono::milliseconds(offsetMs.load()); });
  RunOptions.showLogo = 1;
  std::vector<uint32_t> order;
  script.WhenShown(137, [&](qt::DialogSurface& logo) {
    order.push_back(137);
    EXPECT_TRUE(logo.windowFlags().testFlag(Qt::FramelessWindowHint) ||
                logo.windowFlags().testFlag(Qt::SplashScreen));
    // Time moves first and the loop is woken second, so that the woken loop already sees the two
    // seconds as past.
    offsetMs += 2000;
    host->Wake();
  });
  CZentrelDlg window;
  ShowAndThen(window, [&](qt::DialogSurface&) { order.push_back(kTemplateId); });
  // The clock function refers to local variables and must be taken out before they go out of
  // scope.
  SetClockForTesting(nullptr);
  EXPECT_EQ(order, (std::vector<uint32_t>{137, kTemplateId}));
  EXPECT_EQ(FindSurface(137), nullptr);
}

}  // namespace
}  // namespace zentrel::ui::qttest
