// Every control of a template becomes its widget, at its place, with its text and
// states; a page's change shows at once and a click on the widget reaches the
// page's handler through the framework.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "qt_test_support.h"
#include "ui/qt/control_widgets.h"

namespace zentrel::ui::qttest {
namespace {

// These ids tie a template entry to its handler and its widget. The frame has -1 instead, since no
// test looks it up.
enum : int {
  kButton = 1100,
  kAutoBox = 1101,
  kPlainBox = 1102,
  kRadioA = 1103,
  kRadioB = 1104,
  kText = 1105,
  kEdit = 1106,
  kList = 1107,
  kBar = 1108,
  kHidden = 1109,
  kDisabled = 1110,
  kIcon = 1111,
};

// Built once on first use and then shared, so a test that walks the controls compares the widgets
// with the same template the dialog was made from.
const DialogTemplate& ControlsTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 900;
    d.caption = "Controls";
    d.size = {300, 200};
    d.controls = {
        ctl::Make(ControlKind::GroupBox, -1, "Frame", Rect::FromXYWH(5, 5, 290, 120)),
        ctl::Make(ControlKind::PushButton, kButton, "Push", Rect::FromXYWH(10, 15, 50, 14)),
        ctl::Make(ControlKind::AutoCheckBox, kAutoBox, "Auto box", Rect::FromXYWH(10, 35, 80, 10)),
        ctl::Make(ControlKind::CheckBox, kPlainBox, "Plain box", Rect::FromXYWH(10, 50, 80, 10)),
        ctl::Make(ControlKind::AutoRadioButton, kRadioA, "Radio A", Rect::FromXYWH(100, 35, 60, 10), style::kGroup),
        ctl::Make(ControlKind::AutoRadioButton, kRadioB, "Radio B", Rect::FromXYWH(100, 50, 60, 10)),
        ctl::Make(ControlKind::StaticText, kText, "First line \n second & line", Rect::FromXYWH(10, 65, 200, 19)),
        ctl::Make(ControlKind::Edit, kEdit, "", Rect::FromXYWH(10, 90, 100, 14), style::kBorder),
        ctl::Make(ControlKind::ListBox, kList, "", Rect::FromXYWH(120, 90, 100, 30),
                  style::kBorder | style::kVScroll),
        ctl::Make(ControlKind::ProgressBar, kBar, "", Rect::FromXYWH(10, 130, 200, 12)),
        ctl::Make(ControlKind::PushButton, kHidden, "Hidden", Rect::FromXYWH(10, 150, 50, 14), 0, ctl::kHidden),
        ctl::Make(ControlKind::PushButton, kDisabled, "Disabled", Rect::FromXYWH(70, 150, 50, 14),
                  style::kDisabled),
        [] {
          // The icon's resource is set after Make, so a small lambda builds the entry in place
          // within the list.
          ControlTemplate icon = ctl::Make(ControlKind::Icon, kIcon, "", Rect::FromXYWH(250, 150, 20, 20));
          icon.iconResource = kProgramIconId;
          return icon;
        }(),
    };
    return d;
  }();
  return t;
}

// A dialog whose handlers make the changes a page makes and count what reaches them.
class ControlsDialog : public CDialog {
 public:
  // The handlers capture this, so the dialog must stay at its address for as long as they can run.
  ControlsDialog() : CDialog(ControlsTemplate()) {
    MapCommand(kButton, [this] {
      ++pushes;
      // A page's change shows at once.
      SetDlgItemText(kText, "Changed");
      // Disabling this box also lets a test check that a later click no longer reaches its
      // handler.
      EnableDlgItem(kAutoBox, FALSE);
      CheckDlgButton(kPlainBox, BST_CHECKED);
    });
    MapCommand(kAutoBox, [this] { autoBoxSeen = static_cast<int>(IsDlgButtonChecked(kAutoBox)); });
    MapCommand(kPlainBox, [this] { ++plainClicks; });
    MapCommand(kDisabled, [this] { ++disabledClicks; });
  }
  int pushes = 0;
  // Starts at -1, which is neither BST_UNCHECKED (0) nor BST_CHECKED (1), so a test can tell that
  // the handler has not run at all.
  int autoBoxSeen = -1;
  int plainClicks = 0;
  int disabledClicks = 0;
};

class ControlWidgetsTest : public QtHostTest {
 protected:
  void SetUp() override {
    QtHostTest::SetUp();
    // A fatal failure in SetUp makes Google Test skip the test body, so the tests can rely on a
    // created dialog.
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOWNORMAL);
    Pump();
  }
  // As a member it is constructed before SetUp runs and destroyed after TearDown; its window is
  // created only once the base fixture has been set up.
  ControlsDialog dialog;
};

TEST_F(ControlWidgetsTest, EachKindIsItsWidgetWithItsTextAndState) {
  struct Case {
    int id;
    const char* widgetClass;
    QString text;
  };
  const Case cases[] = {
      {kButton, "PushButtonWidget", "Push"},       {kAutoBox, "CheckBoxWidget", "Auto box"},
      {kPlainBox, "CheckBoxWidget", "Plain box"},  {kRadioA, "RadioButtonWidget", "Radio A"},
      {kText, "StaticWidget", "First line \n second  line"},
      {kEdit, "EditWidget", ""},                   {kList, "ListBoxWidget", ""},
      {kBar, "ProgressBarWidget", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    QWidget* widget = ControlWidget(dialog, c.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_NE(std::string(typeid(*widget).name()).find(c.widgetClass), std::string::npos) << typeid(*widget).name();
    if (auto* button = dynamic_cast<QAbstractButton*>(widget)) { EXPECT_EQ(button->text(), c.text); }
    if (auto* label = dynamic_cast<QLabel*>(widget)) { EXPECT_EQ(label->text(), c.text); }
    EXPECT_TRUE(widget->isVisible());
  }
  EXPECT_FALSE(ControlWidget(dialog, kHidden)->isVisible());
  EXPECT_FALSE(ControlWidget(dialog, kDisabled)->isEnabled());
  auto* icon = ControlAs<QLabel>(dialog, kIcon);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
}

TEST_F(ControlWidgetsTest, WidgetsStandWhereTheTemplatePlacesThemInPixels) {
  for (const ControlTemplate& source : ControlsTemplate().controls) {
    // The frame, with its id of -1, and the icon are left out. Hidden and disabled controls are
    // still compared, since they must have their place before they are shown or enabled.
    if (source.id < 0 || source.kind == ControlKind::Icon) continue;
    SCOPED_TRACE(source.id);
    // MapDialogRect converts in place, so it gets a copy and the shared template keeps its dialog
    // units.
    Rect expected = source.rect;
    dialog.MapDialogRect(&expected);
    const QRect actual = ControlWidget(dialog, source.id)->geometry();
    EXPECT_EQ(actual, QRect(expected.left, expected.top, expected.Width(), expected.Height()));
  }
  const DialogBaseUnits units = host->BaseUnits(dialog);
  // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
  // base height. With base units of 7 by 15 the surface is 525 by 375 pixels. The added halves
  // round to the nearest pixel, but change nothing here because 300 divides by 4 and 200 by 8.
  EXPECT_EQ(qt::SurfaceOf(dialog)->size(), QSize((300 * units.x + 2) / 4, (200 * units.y + 4) / 8));
}

TEST_F(ControlWidgetsTest, GroupBoxesLieUnderTheControlsTheyFrame) {
  QWidget* button = ControlWidget(dialog, kButton);
  QWidget* surface = qt::SurfaceOf(dialog);
  // The push button lies inside the frame's rectangle, and childAt returns the topmost child at a
  // point. A frame stacked above the button would be found instead and would take its clicks.
  EXPECT_EQ(surface->childAt(button->geometry().center()), button);
}

TEST_F(ControlWidgetsTest, AClickOnACheckBoxTicksItThroughTheFrameworkAndReachesTheHandler) {
  auto* box = ControlAs<QCheckBox>(dialog, kAutoBox);
  ClickWidget(box);
  // The handler reads the state from the framework, so seeing BST_CHECKED there shows that the box
  // was ticked before the command arrived, not after.
  EXPECT_EQ(dialog.autoBoxSeen, BST_CHECKED);
  EXPECT_EQ(dialog.IsDlgButtonChecked(kAutoBox), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(box->isChecked());
  ClickWidget(box);
  EXPECT_EQ(dialog.autoBoxSeen, BST_UNCHECKED);
  EXPECT_FALSE(box->isChecked());
}

TEST_F(ControlWidgetsTest, APlainCheckBoxStaysAsItWasUntilTheOwnerChecksIt) {
  auto* box = ControlAs<QCheckBox>(dialog, kPlainBox);
  ClickWidget(box);
  EXPECT_EQ(dialog.plainClicks, 1);
  // A QCheckBox toggles itself on a click by default. This kind leaves the tick to its owner, and
  // the handler only counts, so widget and framework must both still be unchecked.
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(dialog.IsDlgButtonChecked(kPlainBox), static_cast<UINT>(BST_UNCHECKED));
}

TEST_F(ControlWidgetsTest, AButtonsHandlerChangesShowAtOnce) {
  ClickControl(dialog, kButton);
  EXPECT_EQ(dialog.pushes, 1);
  EXPECT_EQ(ControlAs<QLabel>(dialog, kText)->text(), "Changed");
  EXPECT_FALSE(ControlWidget(dialog, kAutoBox)->isEnabled());
  // The plain box is ticked here because the button's handler calls CheckDlgButton, the owner's
  // way of changing it.
  EXPECT_TRUE(ControlAs<QCheckBox>(dialog, kPlainBox)->isChecked());
  // A disabled box takes no click.
  ClickControl(dialog, kAutoBox);
  EXPECT_EQ(dialog.autoBoxSeen, -1);
}

TEST_F(ControlWidgetsTest, ShowingAndHidingAControlFollowsTheFramework) {
  dialog.ShowDlgItem(kHidden, SW_SHOW);
  EXPECT_TRUE(ControlWidget(dialog, kHidden)->isVisible());
  dialog.ShowDlgItem(kButton, SW_HIDE);
  EXPECT_FALSE(ControlWidget(dialog, kButton)->isVisible());
  dialog.EnableDlgItem(kDisabled, TRUE);
  EXPECT_TRUE(ControlWidget(dialog, kDisabled)->isEnabled());
  // The handler was mapped while the button was still disabled; enabling the control is enough for
  // a click to reach it.
  ClickControl(dialog, kDisabled);
  EXPECT_EQ(dialog.disabledClicks, 1);
}

// Radio A carries kGroup and opens the group that Radio B, next in the template, joins. The dialog
// maps no handler for either, so the unchecking cannot come from page code.
TEST_F(ControlWidgetsTest, AutomaticRadioButtonsUncheckTheirGroupInTheFrameworkAndOnScreen) {
  auto* a = ControlAs<QRadioButton>(dialog, kRadioA);
  auto* b = ControlAs<QRadioButton>(dialog, kRadioB);
  ClickWidget(a);
  EXPECT_TRUE(a->isChecked());
  EXPECT_FALSE(b->isChecked());
  ClickWidget(b);
  EXPECT_FALSE(a->isChecked());
  EXPECT_TRUE(b->isChecked());
  EXPECT_EQ(dialog.IsDlgButtonChecked(kRadioA), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(dialog.IsDlgButtonChecked(kRadioB), static_cast<UINT>(BST_CHECKED));
}

TEST_F(ControlWidgetsTest, TypingIntoAnEditIsTheControlsTextAndTheOwnersTextShows) {
  auto* edit = ControlAs<QLineEdit>(dialog, kEdit);
  edit->setFocus();
  QTest::keyClicks(edit, "image.bin");
  Pump();
  // Each direction is checked from the opposite side: typed keys are read back through the dialog,
  // and text set through the dialog is read from the widget.
  EXPECT_EQ(dialog.GetDlgItemText(kEdit), "image.bin");
  dialog.SetDlgItemText(kEdit, "/tmp/other.bin");
  EXPECT_EQ(edit->text(), "/tmp/other.bin");
}

TEST_F(ControlWidgetsTest, AProgressBarShowsRangeAndPosition) {
  auto* bar = ControlAs<QProgressBar>(dialog, kBar);
  // The test changes the framework's control and only reads the Qt bar, so each value seen has
  // travelled from one to the other.
  auto* control = dynamic_cast<CProgressCtrl*>(dialog.GetDlgItem(kBar));
  ASSERT_NE(control, nullptr);
  control->SetRange32(0, 20000);
  control->SetPos(5000);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 20000);
  EXPECT_EQ(bar->value(), 5000);
  control->StepIt();
  // No step was set, so StepIt advances by the default of 10, from 5000 to 5010.
  EXPECT_EQ(bar->value(), 5010);
  EXPECT_FALSE(bar->isTextVisible());
}

TEST_F(ControlWidgetsTest, TheWindowCarriesItsCaptionAndGoesWithTheFrameworkWindow) {
  QWidget* surface = qt::SurfaceOf(dialog);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->windowTitle(), "Controls");
  dialog.SetWindowText("Renamed");
  EXPECT_EQ(surface->windowTitle(), "Renamed");
  // A QPointer turns null when its object is deleted, which lets the test tell a hidden surface
  // from one that is gone.
  QPointer<QWidget> guard(surface);
  dialog.DestroyWindow();
  // DestroyWindow must hide the surface at once, yet the widget still has to exist here, as the
  // guard is dereferenced. Its deletion is expected only after the events that follow have been
  // processed.
  EXPECT_FALSE(guard->isVisible());
  Pump();
  host->WaitForEvents(Now());
  EXPECT_TRUE(guard.isNull());
}

}  // namespace
}  // namespace zentrel::ui::qttest
