// The property pages in real widgets: a click on a box sets its ProgramFlags bit,
// "Verify All" and "Force to update All BIOS" enable and disable boxes on screen, and
// the General page's buttons load, save and flash with their dialogs and boxes
// answered through their widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "records/run_state.h"
#include "records/string_table.h"
#include "firmware/request_channel.h"
#include "firmware/rom_readback.h"
#include "qt_test_support.h"
#include "ui/framework/message_queue.h"
#include "ui/page_test_support.h"
#include "ui/pages/file_name_dialog.h"
#include "ui/pages/general_page.h"
#include "ui/pages/keep_data_page.h"
#include "ui/pages/password_dialog.h"
#include "ui/pages/verify_page.h"

namespace zentrel::ui::qttest {
namespace {

// False also when the page has no such control or it is no QCheckBox, since ControlAs then gives
// null. A true result therefore proves that the box exists as well.
bool Checked(const CWnd& page, int id) {
  auto* box = ControlAs<QCheckBox>(page, id);
  return box && box->isChecked();
}
// A missing widget counts as disabled. Qt's isEnabled also takes in the parents, so a box inside a
// disabled page reads as disabled too.
bool Enabled(const CWnd& page, int id) {
  QWidget* widget = ControlWidget(page, id);
  return widget && widget->isEnabled();
}

class PagesTest : public QtHostTest {
 protected:
  // The flash device and the ROM copy are given up first, while the host is still installed and
  // before the base class resets the run state.
  void TearDown() override {
    CloseFlashDevice();
    FreeRomCopy();
    QtHostTest::TearDown();
  }
};

// --- Verify page -------------------------------------------------------------------

TEST_F(PagesTest, AVerifyBoxClickedSetsAndClearsItsBit) {
  using namespace verify_page;
  struct Case {
    int id;
    uint32_t bit;
  };
  // Each box is paired with the one bit it owns. For kModelIdId the flags go from 0 to 0x02 on the
  // first click and lose 0x02 again on the second.
  const Case cases[] = {{kModelIdId, 0x02}, {kChecksumId, 0x04}, {kReleaseDateId, 0x08}, {kBiosSizeId, 0x01},
                        {kPasswordId, 0x10}, {kPowerId, 0x20},   {kLoadDefaultCmosId, 0x200},
                        {kExecuteFromNewBiosId, 0x100},          {kDoNotFlashOldBiosId, 0x10000000}};
  CVerifyPage page;
  pagetest::MainWindowStandIn window;
  ASSERT_TRUE(window.Open({&page}));
  Pump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Cleared for each case, so a bit left by an earlier box cannot pass for this one. The box
    // itself must be unchecked here, or the first click would clear it instead of setting it.
    ProgramFlags = 0;
    ClickControl(page, c.id);
    EXPECT_TRUE(ProgramFlags & c.bit) << std::hex << ProgramFlags;
    EXPECT_TRUE(Checked(page, c.id));
    ClickControl(page, c.id);
    EXPECT_FALSE(ProgramFlags & c.bit) << std::hex << ProgramFlags;
    EXPECT_FALSE(Checked(page, c.id));
  }
}

TEST_F(PagesTest, VerifyAllChecksAndDisablesTheSixBoxesOnScreen) {
  using namespace verify_page;
  // These six own the low six bits: 0x01 + 0x02 + 0x04 + 0x08 + 0x10 + 0x20 = 0x3F, the value
  // expected after the click.
  const int six[] = {kBiosSizeId, kModelIdId, kChecksumId, kReleaseDateId, kPasswordId, kPowerId};
  CVerifyPage page;
  pagetest::MainWindowStandIn window;
  ASSERT_TRUE(window.Open({&page}));
  Pump();
  for (int id : six) EXPECT_TRUE(Enabled(page, id)) << id;
  // Cleared after the page has opened, so the bits checked below can only come from the click on
  // "Verify All".
  ProgramFlags = 0;
  ClickControl(page, kVerifyAllId);
  EXPECT_TRUE(Checked(page, kVerifyAllId));
  for (int id : six) {
    EXPECT_TRUE(Checked(page, id)) << id;
    EXPECT_FALSE(Enabled(page, id)) << id;
  }
  // The mask looks at the six boxes' bits alone; whatever else the click sets above 0x3F does not
  // matter here.
  EXPECT_EQ(ProgramFlags & 0x3F, 0x3Fu);
  // A disabled box takes no click.
  ClickControl(page, kModelIdId);
  // The box is checked, so a click that got through would have cleared 0x02.
  EXPECT_TRUE(ProgramFlags & 0x02);
  ClickControl(page, kVerifyAllId);
  for (int id : six) EXPECT_TRUE(Enabled(page, id)) << id;
  // The two hidden boxes stay hidden.
  EXPECT_FALSE(ControlWidget(page, kHiddenRebootId)->isVisible());
  EXPECT_FALSE(ControlWidget(page, kHiddenShutdownId)->isVisible());
}

TEST_F(PagesTest, TheRestartRadioButtonsExcludeEachOther) {
  using namespace verify_page;
  CVerifyPage page;
  pagetest::MainWindowStandIn window;
  ASSERT_TRUE(window.Open({&page}));
  Pump();
  ClickControl(page, kRebootRadioId);
  // The mask covers both radio bits, so one comparison proves that the chosen bit is set and the
  // other clear: 0x40 after the first click, 0x80 after the second.
  EXPECT_EQ(ProgramFlags & 0xC0, 0x40u);
  ClickControl(page, kShutdownRadioId);
  EXPECT_EQ(ProgramFlags & 0xC0, 0x80u);
  // Read as QAbstractButton because Checked() accepts only a QCheckBox and would report false for
  // a radio button in either state.
  EXPECT_FALSE(ControlAs<QAbstractButton>(page, kRebootRadioId)->isChecked());
  EXPECT_TRUE(ControlAs<QAbstractButton>(page, kShutdownRadioId)->isChecked());
}

// A page that keeps the user on it.
class StayingPage : public CPropertyPage {
 public:
  // Borrows the Verify page's template, as the test needs only a page that can be shown on a tab.
  StayingPage() : CPropertyPage(VerifyPageTemplate()) {}
  // FALSE refuses the change of page. The answer follows `leave` at the moment of the click, so
  // one page object serves both halves of the test.
  BOOL OnKillActive() override { return leave ? TRUE : FALSE; }
  bool leave = false;
};

TEST_F(PagesTest, ATabThePageRefusesToLeaveForShowsThePageAgain) {
  StayingPage first;
  CVerifyPage second;
  pagetest::MainWindowStandIn window;
  ASSERT_TRUE(window.Open({&first, &second}));
  Pump();
  auto* tabs = qt::SurfaceOf(window)->findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  // tabRect is in the tab bar's own coordinates, so the click goes to the bar and not to the
  // QTabWidget around it. Index 1 is the second page.
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(1).center());
  Pump();
  // With a deadline of now, the host gets one pass of its wait without a sleep. Pump's own loop
  // does not call it.
  host->WaitForEvents(Now());
  EXPECT_EQ(window.sheet.GetActiveIndex(), 0);
  // Qt's tab bar moves on a click by itself, so the sheet staying at 0 is not enough: the visible
  // tab has to be put back as well.
  EXPECT_EQ(tabs->currentIndex(), 0);
  first.leave = true;
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(1).center());
  Pump();
  host->WaitForEvents(Now());
  EXPECT_EQ(window.sheet.GetActiveIndex(), 1);
  EXPECT_EQ(tabs->currentIndex(), 1);
}

// --- Keep Data page ----------------------------------------------------------------

TEST_F(PagesTest, ForceToUpdateAllBiosTurnsTheKeepBoxesOffAndOn) {
  using namespace keep_data_page;
  // Set before the page opens, because the areas found decide which boxes are offered. DMI and
  // password are found and the HDCP key is not, which gives the three fixed expectations further
  // down.
  RunStatus = status::kFoundDmi | status::kFoundPassword;
  CKeepDataPage page;
  pagetest::MainWindowStandIn window;
  ASSERT_TRUE(window.Open({&page}));
  Pump();
  // No keep option set: it opens forced, every keep box off and disabled.
  EXPECT_TRUE(Checked(page, kForceUpdateAllId));
  for (const KeepBoxEntry& box : KeepBoxes()) {
    EXPECT_FALSE(Enabled(page, box.id)) << box.id;
    EXPECT_FALSE(Checked(page, box.id)) << box.id;
  }
  ClickControl(page, kForceUpdateAllId);
  EXPECT_FALSE(Checked(page, kForceUpdateAllId));
  // Ending the force enables only the offered boxes, not the whole table. The fixed ids after this
  // line check the same rule without KeepAreaOffered, so an error in that function would show.
  for (const KeepBoxEntry& box : KeepBoxes()) EXPECT_EQ(Enabled(page, box.id), KeepAreaOffered(box)) << box.id;
  EXPECT_TRUE(Enabled(page, kDmiId));
  EXPECT_TRUE(Enabled(page, kPasswordId));
  EXPECT_FALSE(Enabled(page, kHdcpKeyId));
  ClickControl(page, kDmiId);
  ClickControl(page, kPasswordId);
  // Compared with both bits together, because a plain truth test would pass with one of them set.
  EXPECT_EQ(ProgramFlags & (flags::kKeepDmi | flags::kKeepPassword), flags::kKeepDmi | flags::kKeepPassword);
  // Forcing again while two keep bits are set gives it something to clear.
  ClickControl(page, kForceUpdateAllId);
  EXPECT_TRUE(Checked(page, kForceUpdateAllId));
  // kKeepBuCode is taken out of the mask, so forcing is held to clearing the other interactive
  // keep bits and nothing is said about that one.
  EXPECT_EQ(ProgramFlags & (flags::kKeepAllInteractive & ~flags::kKeepBuCode), 0u) << std::hex << ProgramFlags;
  for (const KeepBoxEntry& box : KeepBoxes()) {
    EXPECT_FALSE(Enabled(page, box.id)) << box.id;
    EXPECT_FALSE(Checked(page, box.id)) << box.id;
  }
}

// --- General page ------------------------------------------------------------------

class GeneralPageTest : public PagesTest {
 protected:
  // The base class resets the run state first, and the machine starts on top of the fresh state.
  void SetUp() override {
    PagesTest::SetUp();
    machineSpec.rom = tools::DefaultRomSpec(layout::Kind::Corvane);
    machine = std::make_unique<pagetest::EmulatedMachine>();
    ASSERT_TRUE(machine->Start(machineSpec));
  }
  // The reverse of SetUp: the base class closes the flash device while the emulated machine still
  // exists, and only then does the machine go.
  void TearDown() override {
    PagesTest::TearDown();
    machine.reset();
  }
  // The file name dialog gets `name` typed into its edit, then OK.
  void NameFileWhenAsked(WindowScript& script, const std::string& name) {
    // `name` is captured by value because the action runs later, inside the dialog's loop, when
    // this function has long returned.
    script.WhenShown(file_name_dialog::kTemplateId, [name](qt::DialogSurface& surface) {
      auto* edit = dynamic_cast<QLineEdit*>(surface.ControlWidget(file_name_dialog::kNameEditId));
      // A failed ASSERT leaves only this action. The dialog then stays open until the fixture's
      // watchdog cancels it.
      ASSERT_NE(edit, nullptr);
      // Select and delete empty the edit first; otherwise the keys would be added to a name
      // already in it.
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClicks(edit, QString::fromStdString(name));
      ClickWidget(surface.ControlWidget(IDOK));
    });
  }
  // The texts from top to bottom. The result is empty both for an empty list and for a control
  // that is no QListWidget.
  static QStringList Lines(const CWnd& page, int id) {
    QStringList lines;
    if (auto* list = ControlAs<QListWidget>(page, id))
      for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
  }
  tools::MachineSpec machineSpec;
  std::unique_ptr<pagetest::EmulatedMachine> machine;
};

TEST_F(GeneralPageTest, LoadAndSaveRunWithTheFileNameDialogAndShowTheirLines) {
  using namespace general_page;
  CGeneralPage page;
  pagetest::MainWindowStandIn window;
  ASSERT_TRUE(window.Open({&page}));
  page.FillRomInfoList();
  Pump();
  EXPECT_FALSE(Lines(page, kRomInfoListId).isEmpty());
  EXPECT_TRUE(Lines(page, kNewBiosListId).isEmpty());

  WindowScript script;
  // Scripted before the click, because the click does not return until the modal dialog has been
  // answered.
  NameFileWhenAsked(script, machine->MachineFolder() + "/new.bin");
  ClickControl(page, kLoadButtonId);
  EXPECT_EQ(Lines(page, kStatusListId), QStringList{"Loading BIOS binary file OK !!!"});
  EXPECT_FALSE(Lines(page, kNewBiosListId).isEmpty());
  EXPECT_EQ(RunOptions.imageLoaded, 1);

  const std::string backup = machine->Folder() + "/backup.bin";
  // A script entry is used up by the window it fits, so the second dialog needs its own.
  NameFileWhenAsked(script, backup);
  ClickControl(page, kSaveButtonId);
  // The backup must match the machine's ROM file, not the new.bin loaded just before: saving reads
  // the chip, not the loaded image.
  EXPECT_EQ(testing::ReadTextFile(backup), testing::ReadTextFile(machine->MachineFolder() + "/rom.bin"));
  EXPECT_EQ(Lines(page, kStatusListId),
            (QStringList{"Loading BIOS binary file OK !!!", "Save BIOS file OK !!!"}));
  // The status list keeps its newest line selected.
  EXPECT_EQ(ControlAs<QListWidget>(page, kStatusListId)->currentRow(), 1);
}

TEST_F(GeneralPageTest, FlashBiosAsksAndCancelLeavesTheRomAlone) {
  using namespace general_page;
  CGeneralPage page;
  pagetest::MainWindowStandIn window;
  ASSERT_TRUE(window.Open({&page}));
  WindowScript script;
  NameFileWhenAsked(script, machine->MachineFolder() + "/new.bin");
  ClickControl(page, kLoadButtonId);
  // Created after the load, so it records only the boxes that the flash button brings up.
  BoxAnswers boxes;
  boxes.Answer(QMessageBox::Cancel);
  ClickControl(page, kFlashButtonId);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  // True only if the box really had a Cancel button; without one, BoxAnswers would have used the
  // escape button and left this false.
  EXPECT_TRUE(boxes.Boxes()[0].scripted);
  EXPECT_EQ(boxes.Boxes()[0].text.toStdString(), LoadStringResource(strings::kConfirmUpdate));
  // The leading newline ties the match to the start of a line in the event log, so the word inside
  // another event does not count.
  EXPECT_EQ(machine->Events().find("\nprogram "), std::string::npos);
}

// --- The setup password --------------------------------------------------------------

TEST_F(PagesTest, ThePasswordTypedIntoTheMaskedFieldIsWhatTheFirmwareChecks) {
  struct Case {
    const char* typed;
    bool failed;
  };
  // The machine's password is "pw42". The wrong one differs in its last character only, so a check
  // of the length or of the beginning would not tell them apart.
  for (const Case& c : {Case{"pw42", false}, Case{"pw43", true}}) {
    SCOPED_TRACE(c.typed);
    // The fixture resets the run state once per test, so each case does it again to start without
    // the other's status bits.
    ResetRunState();
    pagetest::EmulatedMachine machine;
    tools::MachineSpec machineSpec;
    machineSpec.rom = tools::DefaultRomSpec(layout::Kind::Corvane);
    machineSpec.setupPassword = "pw42";
    ASSERT_TRUE(machine.Start(machineSpec));
    // Must be set before the page is built, since the constructor is what asks for the password.
    RunOptions.verifyPassword = 1;
    QString shown;
    WindowScript script;
    // Capturing by reference works because the action runs during the page's constructor, while
    // `shown` and `c` are still in scope.
    script.WhenShown(password_dialog::kTemplateId, [&](qt::DialogSurface& surface) {
      auto* edit = dynamic_cast<QLineEdit*>(surface.ControlWidget(password_dialog::kEditId));
      ASSERT_NE(edit, nullptr);
      QTest::keyClicks(edit, c.typed);
      Pump();
      // displayText is what the user sees, while text() would return the password itself. It is
      // read before OK ends the dialog.
      shown = edit->displayText();
      ClickWidget(surface.ControlWidget(IDOK));
    });
    BoxAnswers boxes;
    boxes.Answer(QMessageBox::Ok);
    {
      CGeneralPage page;  // building it asks for the password
    }
    // One mask character for each of the four typed.
    EXPECT_EQ(shown.size(), 4);
    EXPECT_FALSE(shown.contains(c.typed));
    EXPECT_EQ((RunStatus & status::kPasswordFailed) != 0, c.failed);
    // The right password brings up no box and leaves the scripted Ok unused; the wrong one brings
    // up exactly one.
    ASSERT_EQ(boxes.Boxes().size(), c.failed ? 1u : 0u);
    if (c.failed) {
      EXPECT_EQ(boxes.Boxes()[0].text, password_dialog::kErrorText);
      EXPECT_EQ(boxes.Boxes()[0].caption, password_dialog::kErrorCaption);
      EXPECT_TRUE(boxes.Boxes()[0].topmost);
    }
    // Done inside the loop, because this case's machine is destroyed at the end of the pass,
    // before TearDown runs.
    CloseFlashDevice();
    FreeRomCopy();
  }
}

}  // namespace
}  // namespace zentrel::ui::qttest
