// A programming request that fails asks for its box on the worker thread. The box
// must come up on the interface thread, take its answer there and let the worker go
// on: the run then reports the failure and ends with result 5, the ROM as it was.
// Each case runs interactively (the window, the question, the progress dialog) and
// silently (no window, but the worker's own box still shows).
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

#include "records/run_options.h"
#include "records/run_state.h"
#include "program_fixture.h"
#include "ui/pages/general_page.h"
#include "ui/pages/main_window.h"

namespace zentrel::ui::qttest {
namespace {

struct FailureCase {
  const char* name;
  uint32_t programAh;
  const char* failRequest;  // FAULTS.FAIL_REQUEST, or null
  const char* workerCaption;
  const char* workerText;
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

const FailureCase kFailures[] = {
    {"FirmwareRefuses", 0x86, nullptr, "Write ROM", "Function not supported, Status: 0x86"},
    {"DeviceCallFails", 0, "Program Flash ROM", "Program Flash ROM", "DeviceIoControl failed, Error: 31"},
};

class FailedProgrammingTest : public ProgramTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  void DescribeMachine(tools::MachineSpec& spec) override {
    spec.programAh = GetParam().programAh;
    if (GetParam().failRequest) spec.extra.push_back({"FAULTS.FAIL_REQUEST", GetParam().failRequest});
  }

  // Every box is answered on the interface thread, and is owned by it.
  void WatchBoxThreads(BoxAnswers& boxes) {
    boxes.onBox = [this](const BoxAnswers::Seen&) {
      ++boxesSeen;
      if (QThread::currentThread() != qApp->thread()) ++boxesOffThread;
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->thread() != qApp->thread()) ++boxesOffThread;
    };
  }

  int boxesSeen = 0;
  int boxesOffThread = 0;
};

TEST_P(FailedProgrammingTest, InteractiveRunAnswersTheWorkersBoxAndReportsTheFailure) {
  const std::string romBefore = RomBytes();
  RunOptions.autoFlash = 1;
  BoxAnswers boxes;
  boxes.Answer(QMessageBox::Ok);  // update the BIOS
  boxes.Answer(QMessageBox::Ok);  // the worker's box
  boxes.Answer(QMessageBox::Ok);  // "Program ROM Fail !"
  WatchBoxThreads(boxes);
  CZentrelDlg window;
  SetMainWnd(&window);
  window.DoModal();  // closed by the flash sequence at its end

  ASSERT_EQ(boxes.Boxes().size(), 3u);
  EXPECT_EQ(boxes.Unscripted(), 0);
  EXPECT_EQ(boxes.Boxes()[1].caption.toStdString(), GetParam().workerCaption);
  EXPECT_EQ(boxes.Boxes()[1].text.toStdString(), GetParam().workerText);
  EXPECT_EQ(boxes.Boxes()[2].text.toStdString(), "Program ROM Fail !");
  EXPECT_EQ(boxesOffThread, 0);
  EXPECT_EQ(ExitCode, 5);
  EXPECT_EQ(ExitStatusOf(ExitCode), 149);
  EXPECT_EQ(RomBytes(), romBefore);
  EXPECT_FALSE(window.IsWindow());
}

TEST_P(FailedProgrammingTest, SilentRunAnswersTheWorkersBoxAndEndsWithTheFailure) {
  const std::string romBefore = RomBytes();
  RunOptions.silent = 1;
  RunOptions.autoFlash = 1;  // as start-up sets it: the program's own image loads
  BoxAnswers boxes;
  boxes.Answer(QMessageBox::Ok);
  WatchBoxThreads(boxes);
  CZentrelDlg window;  // built without windows, as the unattended road does
  CGeneralPage& general = window.propertySheet.generalPage;
  general.LoadBiosImage();
  ASSERT_EQ(ExitCode, 0);
  RunOptions.autoFlash = 0;  // no main window to close
  general.FlashBios();

  // The quiet rules hold back every box of the sequence but the request's own.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text.toStdString(), GetParam().workerText);
  EXPECT_EQ(boxesOffThread, 0);
  EXPECT_EQ(ExitCode, 5);
  EXPECT_EQ(ExitStatusOf(ExitCode), 149);
  EXPECT_EQ(RomBytes(), romBefore);
}

INSTANTIATE_TEST_SUITE_P(Requests, FailedProgrammingTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zentrel::ui::qttest
