// While the flash sequence runs, the controls that change the programming request are
// disabled in Qt's widgets (the check boxes of the Keep Data and Verify pages, Load and
// Flash on the General page); Save stays usable. After the sequence each is as it was
// before (a keep box not offered stays disabled). Save stays usable and writes the
// start-up copy of the ROM.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "records/run_state.h"
#include "program_fixture.h"
#include "ui/pages/file_name_dialog.h"
#include "ui/pages/general_page.h"
#include "ui/pages/keep_data_page.h"
#include "ui/pages/main_window.h"
#include "ui/pages/progress_dialog.h"
#include "ui/pages/verify_page.h"

namespace zentrel::ui::qttest {
namespace {

using RequestLockTest = ProgramTest;

struct Watched {
  const CWnd* page;
  int id;
  const char* name;
};

TEST_F(RequestLockTest, RequestControlsAreDisabledDuringTheFlashSequenceAndEnabledAfter) {
  CZentrelDlg window;
  SetMainWnd(&window);
  ASSERT_TRUE(window.Create());
  window.ShowWindow(SW_SHOWNORMAL);
  Pump();
  CPropertySheetPage& sheet = window.propertySheet;
  // The Keep Data page is made now; the Verify page only once chosen during programming.
  sheet.SetActivePage(&sheet.keepDataPage);
  sheet.SetActivePage(&sheet.generalPage);
  Pump();
  RunOptions.autoFlash = 1;  // the program's own image, as start-up loads it
  sheet.generalPage.LoadBiosImage();
  RunOptions.autoFlash = 0;
  ASSERT_EQ(RunOptions.imageLoaded, 1);
  Pump();  // the Keep Data page offers the boxes of the areas the image has
  const std::vector<Watched> locked = {
      {&sheet.generalPage, general_page::kLoadButtonId, "Load"},
      {&sheet.generalPage, general_page::kFlashButtonId, "Flash"},
      {&sheet.keepDataPage, keep_data_page::kForceUpdateAllId, "Force to update All"},
      {&sheet.keepDataPage, keep_data_page::kBootBlockId, "Keep boot block"},
      {&sheet.verifyPage, verify_page::kVerifyAllId, "Verify all"},
      {&sheet.verifyPage, verify_page::kChecksumId, "Checksum"},
  };
  // The Verify page has no window yet; its boxes are enabled when it is made.
  std::vector<bool> before;
  for (const Watched& w : locked) {
    QWidget* widget = ControlWidget(*w.page, w.id);
    before.push_back(widget ? widget->isEnabled() : true);
  }
  ASSERT_TRUE(before[0] && before[1]);
  std::vector<std::string> enabledDuring;
  bool saveEnabledDuring = false;
  bool progressSeen = false;
  WindowScript script;
  script.WhenShown(progress_dialog::kTemplateId, [&](qt::DialogSurface&) {
    progressSeen = true;
    // A tab chosen for the first time now: its page comes up locked too.
    sheet.SetActivePage(&sheet.verifyPage);
    for (const Watched& w : locked)
      if (QWidget* widget = ControlWidget(*w.page, w.id); !widget || widget->isEnabled())
        enabledDuring.push_back(w.name);
    saveEnabledDuring = ControlWidget(sheet.generalPage, general_page::kSaveButtonId)->isEnabled();
  });
  BoxAnswers boxes;
  boxes.Answer(QMessageBox::Ok);      // update the BIOS
  boxes.Answer(QMessageBox::Cancel);  // no restart now
  ClickControl(sheet.generalPage, general_page::kFlashButtonId);
  Pump();

  ASSERT_TRUE(progressSeen);
  EXPECT_TRUE(Programmed()) << machine->Events();
  EXPECT_TRUE(enabledDuring.empty()) << "enabled during programming: " << ::testing::PrintToString(enabledDuring);
  EXPECT_TRUE(saveEnabledDuring);
  for (size_t i = 0; i < locked.size(); ++i)
    EXPECT_EQ(ControlWidget(*locked[i].page, locked[i].id)->isEnabled(), before[i]) << locked[i].name;
  window.DestroyWindow();
}

// "Save ROM BIOS to File" clicked while the ROM is being programmed: the file name
// dialog comes up, and the copy read at start-up is written whole, not the device.
TEST_F(RequestLockTest, SaveDuringProgrammingWritesTheStartUpCopyWhole) {
  const std::string romBefore = RomBytes();
  const std::string target = folder->path() + "/saved.bin";
  RunOptions.autoFlash = 1;
  CZentrelDlg window;
  CGeneralPage& general = window.propertySheet.generalPage;
  bool programmingWhenSaved = false;
  WindowScript script;
  script.WhenShown(progress_dialog::kTemplateId, [&](qt::DialogSurface&) {
    ClickControl(general, general_page::kSaveButtonId);
  });
  script.WhenShown(file_name_dialog::kTemplateId, [&](qt::DialogSurface& surface) {
    programmingWhenSaved = RunOptions.programmingActive != 0;
    auto* edit = dynamic_cast<QLineEdit*>(surface.ControlWidget(file_name_dialog::kNameEditId));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(target));
    ClickWidget(surface.ControlWidget(IDOK));
  });
  BoxAnswers boxes;
  boxes.Answer(QMessageBox::Ok);      // update the BIOS
  boxes.Answer(QMessageBox::Cancel);  // no restart now
  SetMainWnd(&window);
  window.DoModal();

  EXPECT_TRUE(programmingWhenSaved);
  EXPECT_TRUE(Programmed()) << machine->Events();
  EXPECT_NE(RomBytes(), romBefore);
  EXPECT_TRUE(testing::ReadTextFile(target) == romBefore) << "the saved file is not the ROM as it was";
  EXPECT_EQ(ExitCode, 0);
}

// A failed "Make ZSET.TXT" (no Combine folder) is shown when it happens; the update
// that succeeds afterwards makes the run's result 0.
TEST_F(RequestLockTest, AnUpdateThatSucceedsAfterAFailedExportEndsWithZero) {
  CZentrelDlg window;
  SetMainWnd(&window);
  ASSERT_TRUE(window.Create());
  window.ShowWindow(SW_SHOWNORMAL);
  Pump();
  CPropertySheetPage& sheet = window.propertySheet;
  sheet.SetActivePage(&sheet.verifyPage);
  Pump();
  BoxAnswers boxes;
  boxes.Answer(QMessageBox::Ok);      // the export's failure
  boxes.Answer(QMessageBox::Ok);      // update the BIOS
  boxes.Answer(QMessageBox::Cancel);  // no restart now
  ClickControl(sheet.verifyPage, verify_page::kMakeZsetId);
  Pump();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  ASSERT_NE(ExitCode, 0) << "the export was expected to fail without a Combine folder";
  sheet.SetActivePage(&sheet.generalPage);
  RunOptions.autoFlash = 1;
  sheet.generalPage.LoadBiosImage();
  RunOptions.autoFlash = 0;
  ClickControl(sheet.generalPage, general_page::kFlashButtonId);
  Pump();
  EXPECT_EQ(boxes.Boxes().size(), 3u);
  EXPECT_TRUE(Programmed()) << machine->Events();
  EXPECT_EQ(ExitCode, 0);
  window.DestroyWindow();
}

}  // namespace
}  // namespace zentrel::ui::qttest
