// A whole interactive run in Qt's widgets against the emulated notebook: the main
// window opens with its four tabs, loads the program's own image and asks; the
// question answered OK, the ROM is programmed with the progress dialog up, the
// status list reports it, and the sequence closes the window.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QProgressBar>
#include <QTabWidget>

#include "records/run_state.h"
#include "records/string_table.h"
#include "program_fixture.h"
#include "ui/pages/general_page.h"
#include "ui/pages/main_window.h"
#include "ui/pages/progress_dialog.h"

namespace zentrel::ui::qttest {
namespace {

class InteractiveRunTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    RunOptions.autoFlash = 1;
  }
};

TEST_F(InteractiveRunTest, TheUpdateQuestionAnsweredOkProgramsTheRom) {
  const std::string romBefore = RomBytes();
  BoxAnswers boxes;
  boxes.Answer(QMessageBox::Ok);      // update the BIOS
  boxes.Answer(QMessageBox::Cancel);  // no restart now
  QStringList tabs;
  QStringList statusAtEnd;
  int progressShown = 0;
  int progressHighest = 0;
  WindowScript script;
  script.WhenShown(progress_dialog::kTemplateId, [&](qt::DialogSurface& surface) {
    ++progressShown;
    auto* bar = dynamic_cast<QProgressBar*>(surface.ControlWidget(progress_dialog::kBarId));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), progress_dialog::kRangeEnd);
    QObject::connect(bar, &QProgressBar::valueChanged, bar,
                     [&](int value) { progressHighest = std::max(progressHighest, value); });
  });
  CZentrelDlg window;
  boxes.onBox = [&](const BoxAnswers::Seen&) {
    if (auto* sheet = qt::SurfaceOf(window) ? qt::SurfaceOf(window)->findChild<QTabWidget*>() : nullptr) {
      tabs.clear();
      for (int i = 0; i < sheet->count(); ++i) tabs << sheet->tabText(i);
    }
    statusAtEnd.clear();
    if (auto* list = ControlAs<QListWidget>(window.propertySheet.generalPage, general_page::kStatusListId))
      for (int i = 0; i < list->count(); ++i) statusAtEnd << list->item(i)->text();
  };
  SetMainWnd(&window);
  window.DoModal();  // closed by the flash sequence at its end

  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Unscripted(), 0);
  EXPECT_EQ(boxes.Boxes()[0].text.toStdString(), LoadStringResource(strings::kConfirmUpdate));
  EXPECT_EQ(boxes.Boxes()[1].caption, "Program Successfully");
  EXPECT_TRUE(boxes.Boxes()[1].topmost);
  EXPECT_EQ(tabs, (QStringList{"General Page", "Keep Data Page", "Verify Page", "About"}));
  EXPECT_EQ(statusAtEnd, (QStringList{"Loading BIOS binary file OK !!!", "Programming.........",
                                      "Program BIOS OK !!!!!!"}));
  EXPECT_EQ(progressShown, 1);
  EXPECT_GT(progressHighest, 0);
  EXPECT_TRUE(Programmed()) << machine->Events();
  EXPECT_NE(RomBytes(), romBefore);
  EXPECT_EQ(machine->Events().find("\nrestart "), std::string::npos);
  EXPECT_EQ(ExitCode, 0);
  EXPECT_FALSE(window.IsWindow());
}

TEST_F(InteractiveRunTest, CancelAtTheQuestionLeavesTheRomAsItWas) {
  const std::string romBefore = RomBytes();
  BoxAnswers boxes;
  boxes.Answer(QMessageBox::Cancel);
  CZentrelDlg window;
  SetMainWnd(&window);
  window.DoModal();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_FALSE(Programmed());
  EXPECT_EQ(RomBytes(), romBefore);
}

}  // namespace
}  // namespace zentrel::ui::qttest
