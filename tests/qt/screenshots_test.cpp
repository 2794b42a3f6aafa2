// Every page and dialog as it shows, rendered offscreen: each control lies inside its
// window and its text fits its place in the window's font. With ZENTREL_SCREENSHOTS
// naming a folder, each picture is saved there as a PNG (scripts/screenshots).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionTitleBar>
#include <QTabWidget>
#include <QTest>

#include "records/string_table.h"
#include "program_fixture.h"
#include "ui/pages/about_box.h"
#include "ui/pages/file_name_dialog.h"
#include "ui/pages/logo_dialog.h"
#include "ui/pages/main_window.h"
#include "ui/pages/password_dialog.h"
#include "ui/pages/progress_dialog.h"
#include "ui/qt/control_widgets.h"
#include "ui/qt/qt_text.h"

namespace zentrel::ui::qttest {
namespace {

// The window as a desktop frames it: the style's title bar over the client area.
QImage Framed(QWidget& window) {
  // grab renders only the client area, without the frame a window system would add, so the title
  // bar and border are drawn by hand below.
  const QImage client = window.grab().toImage();
  // Splash screens and frameless windows have no title bar, so their client picture is already
  // complete. Qt::SplashScreen is several bits and testFlag wants all of them, so an ordinary
  // dialog doesn't match.
  if (window.windowFlags().testFlag(Qt::FramelessWindowHint) || window.windowFlags().testFlag(Qt::SplashScreen))
    return client;
  QStyleOptionTitleBar bar;
  bar.initFrom(&window);
  bar.text = window.windowTitle();
  bar.icon = window.windowIcon();
  bar.titleBarFlags = window.windowFlags() | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  bar.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarSysMenu | QStyle::SC_TitleBarCloseButton;
  bar.state |= QStyle::State_Active;
  bar.titleBarState = Qt::WindowActive;
  const int titleHeight = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &window);
  constexpr int kBorder = 1;
  // One border pixel on the left, right and bottom; the title bar takes the top. A 300 x 200
  // client under a 20 pixel bar gives 302 x 221.
  QImage framed(client.width() + 2 * kBorder, client.height() + titleHeight + kBorder, QImage::Format_ARGB32);
  // This fill is what remains visible as the border once the bar and the client are painted over
  // it.
  framed.fill(window.palette().color(QPalette::Dark));
  QPainter painter(&framed);
  // Replaces the rectangle initFrom took from the window, since the bar has to span the framed
  // picture, borders included.
  bar.rect = QRect(0, 0, framed.width(), titleHeight);
  window.style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, &window);
  painter.drawImage(kBorder, titleHeight, client);
  return framed;
}

// With the variable unset or empty nothing is written and the checks still count. A picture that
// can't be written fails the test but doesn't stop it.
void Save(const QString& name, const QImage& image) {
  const QByteArray folder = qgetenv("ZENTREL_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(folder));
  EXPECT_TRUE(image.save(QString::fromLocal8Bit(folder) + "/" + name + ".png")) << name.toStdString();
}

// Measures the label without its mnemonic markers, as an ampersand that only marks a shortcut
// takes no room on screen.
int TextWidth(const QWidget& widget, const QString& text) {
  return widget.fontMetrics().horizontalAdvance(qt::WithoutMnemonics(text));
}

// Each control of the surface that shows lies inside it, and its text fits it.
::testing::AssertionResult Readable(const QWidget& surface) {
  // Faults are gathered rather than returned one at a time, so a single run names every control
  // that doesn't fit.
  QStringList wrong;
  for (QWidget* widget : surface.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Only widgets carrying the control id property are judged, which passes over helper widgets.
    // isVisibleTo asks whether the control would show with its surface, so controls hidden on
    // purpose are skipped.
    if (!widget->property("zentrelControlId").isValid() || !widget->isVisibleTo(&surface)) continue;
    const QString name = widget->objectName();
    const QRect place = widget->geometry();
    if (!surface.rect().contains(place))
      wrong << QStringLiteral("%1 outside the window").arg(name);
    // Stays 0 for a control that no branch below measures; 0 is never more than the width, so such
    // a control passes the width test.
    int needed = 0;
    QString text;
    // Check boxes and radio buttons are QAbstractButtons too, so they must be tried before the
    // general button branch, which allows no room for an indicator.
    if (auto* box = dynamic_cast<QCheckBox*>(widget)) {
      text = box->text();
      // Indicator, gap and text side by side: 13 + 6 + 80 needs 99 pixels, so a box 98 wide is
      // reported.
      needed = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
               box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) + TextWidth(*box, text);
    } else if (auto* radio = dynamic_cast<QRadioButton*>(widget)) {
      text = radio->text();
      needed = radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio) +
               radio->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio) +
               TextWidth(*radio, text);
    } else if (auto* button = dynamic_cast<QAbstractButton*>(widget)) {
      text = button->text();
      needed = TextWidth(*button, text) + 4;
    } else if (auto* group = dynamic_cast<QGroupBox*>(widget)) {
      text = group->title();
      needed = TextWidth(*group, text) + 8;
    } else if (auto* label = dynamic_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
      text = label->text();
      // A wrapped label is judged by height: heightForWidth tells how tall its text becomes when
      // broken at the label's present width.
      if (label->wordWrap() && label->heightForWidth(place.width()) > place.height())
        wrong << QStringLiteral("%1 \"%2\" needs %3 px of height, has %4")
                     .arg(name, text)
                     .arg(label->heightForWidth(place.width()))
                     .arg(place.height());
    }
    if (needed > place.width())
      wrong << QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(name, text).arg(needed).arg(place.width());
    // Two pixels of overlap are tolerated: a font 15 high passes in a control 13 high and fails in
    // one 12 high. Labels are left out here.
    if (!dynamic_cast<QLabel*>(widget) && !text.isEmpty() && widget->fontMetrics().height() > place.height() + 2)
      wrong << QStringLiteral("%1 \"%2\" is lower than its text").arg(name, text);
  }
  if (wrong.isEmpty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong.join("\n").toStdString();
}

// A picture with more than one colour in it: something was drawn.
bool Drawn(const QImage& image) {
  // A null image has no pixel to read, so it is ruled out before the first one is taken as
  // reference.
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  // Every third pixel of every third row is compared, and the first one that differs settles it.
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      if (image.pixel(x, y) != first) return true;
  return false;
}

class ScreenshotsTest : public ProgramTest {
 protected:
  // Renders, checks and keeps a top-level window's picture.
  void Shoot(const QString& name, QWidget& window) {
    SCOPED_TRACE(name.toStdString());
    const QImage image = Framed(window);
    EXPECT_TRUE(Drawn(image));
    // The frame may only add to the window's size, never cut into it.
    EXPECT_GE(image.width(), window.width());
    EXPECT_GE(image.height(), window.height());
    Save(name, image);
    ++shots;
  }
  // Raised once per picture. The pictures are mostly taken inside script handlers, so comparing
  // this at the end of a test exposes a handler that never ran.
  int shots = 0;
};

TEST_F(ScreenshotsTest, TheMainWindowWithEachOfItsTabsAndTheAboutBox) {
  const char* names[] = {"main-window-general", "main-window-keep-data", "main-window-verify",
                         "main-window-about"};
  CZentrelDlg window;
  WindowScript script;
  // Registered before DoModal, which doesn't return until the window closes; the whole tour of the
  // window therefore runs inside this handler.
  script.WhenShown(main_window::kTemplateId, [&](qt::DialogSurface& surface) {
    // An image loaded, so both information lists and the status list hold lines.
    script.WhenShown(file_name_dialog::kTemplateId, [this](qt::DialogSurface& names) {
      auto* edit = dynamic_cast<QLineEdit*>(names.ControlWidget(file_name_dialog::kNameEditId));
      QTest::keyClicks(edit, QString::fromStdString(machine->MachineFolder() + "/new.bin"));
      ClickWidget(names.ControlWidget(IDOK));
    });
    // The click brings up the file name dialog, so the handler that types the name and presses OK
    // has to be registered already.
    ClickControl(window.propertySheet.generalPage, general_page::kLoadButtonId);
    EXPECT_TRUE(Readable(surface));
    for (int tab = 0; tab < 4; ++tab) {
      host_input::SelectPage(window.propertySheet, tab);
      Pump();
      CPropertyPage* page = window.propertySheet.GetPage(tab);
      ASSERT_TRUE(page->IsWindow());
      qt::DialogSurface* pageSurface = qt::SurfaceOf(*page);
      ASSERT_NE(pageSurface, nullptr);
      EXPECT_TRUE(pageSurface->isVisible());
      EXPECT_TRUE(Readable(*pageSurface)) << names[tab];
      // The page lies inside the sheet, the sheet on the hidden frame's place.
      auto* sheet = surface.findChild<QTabWidget*>();
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(sheet->currentIndex(), tab);
      // mapTo turns the page's origin into the sheet's coordinates, as the page need not be a
      // direct child of the tab widget.
      EXPECT_TRUE(sheet->rect().contains(QRect(pageSurface->mapTo(sheet, QPoint(0, 0)), pageSurface->size())))
          << names[tab];
      // The picture is of the whole main window with this tab in front, not of the page alone.
      Shoot(names[tab], surface);
    }
    // The About box from the window menu.
    script.WhenShown(about_box::kTemplateId, [this](qt::DialogSurface& about) {
      EXPECT_TRUE(Readable(about));
      Shoot("about-box", about);
      ClickWidget(about.ControlWidget(IDOK));
    });
    ASSERT_TRUE(surface.PopUpSystemMenu(surface.mapToGlobal(QPoint(10, 10))));
    auto* menu = surface.findChild<QMenu*>("systemMenu");
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
      if (action->text() == "&About Zentrel...") action->trigger();
    Pump();
    // Leaves the modal loop, so that DoModal below returns with IDCANCEL.
    ClickControl(window, main_window::kExitId);
  });
  SetMainWnd(&window);
  EXPECT_EQ(window.DoModal(), IDCANCEL);
  // Four tabs and the About box.
  EXPECT_EQ(shots, 5);
}

TEST_F(ScreenshotsTest, TheSmallDialogsAndABox) {
  {
    CPasswordDlg dialog;
    WindowScript script;
    script.WhenShown(password_dialog::kTemplateId, [&](qt::DialogSurface& surface) {
      QTest::keyClicks(surface.ControlWidget(password_dialog::kEditId), "secret");
      Pump();
      EXPECT_TRUE(Readable(surface));
      Shoot("password-dialog", surface);
      dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
  }
  {
    CFileNameDlg dialog;
    dialog.chosenFileName = "/home/user/bios/new.bin";
    WindowScript script;
    script.WhenShown(file_name_dialog::kTemplateId, [&](qt::DialogSurface& surface) {
      EXPECT_TRUE(Readable(surface));
      Shoot("file-name-dialog", surface);
      ClickWidget(surface.ControlWidget(IDCANCEL));
    });
    dialog.DoModal();
  }
  {
    CProgressDlg dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.Show(true);
    dialog.SetPos(12000);
    Pump();
    qt::DialogSurface* surface = qt::SurfaceOf(dialog);
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(Readable(*surface));
    Shoot("progress-dialog", *surface);
  }
  {
    CLogoDlg dialog;
    WindowScript script;
    script.WhenShown(logo_dialog::kTemplateId, [&](qt::DialogSurface& surface) {
      EXPECT_EQ(surface.size(), QSize(kLogoWidth, kLogoHeight));
      Shoot("logo-screen", surface);
      dialog.EndDialog(0);
    });
    dialog.DoModal();
  }
  {
    WindowScript script;
    script.WhenWidgetShown("messageBox", [&](QWidget& box) {
      Shoot("message-box", box);
      QTest::mouseClick(dynamic_cast<QMessageBox&>(box).button(QMessageBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(platform::MessageBoxA(nullptr, LoadStringResource(strings::kConfirmUpdate), "Zentrel Warning",
                                    MB_OKCANCEL | MB_ICONWARNING | MB_TOPMOST),
              IDOK);
  }
  {
    // The Help button's box: the usage text in two columns.
    WindowScript script;
    script.WhenWidgetShown("messageBox", [&](QWidget& box) {
      Shoot("help-box", box);
      QTest::mouseClick(dynamic_cast<QMessageBox&>(box).button(QMessageBox::Ok), Qt::LeftButton);
    });
    // Titled with the main window's caption, as the Help button shows it.
    EXPECT_EQ(platform::MessageBoxA(nullptr, LoadStringResource(strings::kUsage),
                                    LoadStringResource(strings::kMainCaption), MB_OK | MB_ICONINFORMATION),
              IDOK);
  }
  EXPECT_EQ(shots, 6);
}

}  // namespace
}  // namespace zentrel::ui::qttest
