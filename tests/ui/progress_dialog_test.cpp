// The "Programming" dialog: its template, its initialisation, and the ProgressView
// operations the flash sequence drives it with.
#include "ui/pages/progress_dialog.h"

#include <gtest/gtest.h>

#include "records/run_state.h"
#include "ui/framework/framework.h"

namespace zentrel::ui {
namespace {

// Drives the dialog from two sides: through the concrete class for its template, window and
// controls, and through the ProgressView interface for the calls made while flashing. The fixture
// builds the object without a window, so a test that needs one calls Create first, and the last
// test leaves that call out on purpose. Bar() reads the recorded state of the bound progress bar
// and so may be used only after Create.
constexpr char kPleaseWait[] = "Please wait while Zentrel updates your system BIOS.\nDO NOT TURN OFF POWER!";

class ProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    ResetFrameworkForTesting();
  }
  void TearDown() override {
    // Runs after each test, including the one that never creates a window, and comes before the
    // framework reset because the dialog member outlives this method.
    dialog.DestroyWindow();
    ResetFrameworkForTesting();
    ResetRunState();
  }
  const ControlState& Bar() const { return *dialog.progressBar.State(); }

  CProgressDlg dialog;
};

TEST_F(ProgressDialogTest, TemplateHoldsTheTextAndTheBarAndStartsHidden) {
  const DialogTemplate& source = ProgressDialogTemplate();
  EXPECT_EQ(source.id, 136u);
  EXPECT_EQ(source.caption, "Programming");
  EXPECT_EQ(source.style & style::kVisible, 0u);
  ASSERT_NE(source.FindControl(1045), nullptr);
  EXPECT_EQ(source.FindControl(1045)->kind, ControlKind::StaticText);
  ASSERT_NE(source.FindControl(1044), nullptr);
  EXPECT_EQ(source.FindControl(1044)->kind, ControlKind::ProgressBar);
  EXPECT_EQ(dialog.Template(), &source);
}

TEST_F(ProgressDialogTest, InitialisationSetsTheTextAndTheRangeAndKeepsTheStep) {
  ASSERT_TRUE(dialog.Create());
  EXPECT_TRUE(dialog.IsWindow());
  EXPECT_FALSE(dialog.IsShown()) << "created hidden";
  EXPECT_EQ(dialog.GetWindowText(), "Programming");
  EXPECT_EQ(dialog.GetDlgItemText(1045), kPleaseWait);
  ASSERT_TRUE(dialog.progressBar.IsWindow()) << "the member is bound to control 1044";
  EXPECT_EQ(dialog.progressBar.GetDlgCtrlID(), 1044);
  EXPECT_EQ(Bar().rangeMin, 0);
  EXPECT_EQ(Bar().rangeMax, 20000);
  // Setting the range must leave the step alone: StepIt relies on this 10.
  EXPECT_EQ(Bar().step, 10);
}

TEST_F(ProgressDialogTest, DrivenAsTheFlashSequenceDoes) {
  ASSERT_TRUE(dialog.Create());
  ProgressView& view = dialog;
  view.Show(true);
  EXPECT_TRUE(dialog.IsShown());
  view.Repaint();
  view.SetPos(0);
  view.StepIt();
  view.StepIt();
  // Two steps of 10 from position 0 give 20.
  EXPECT_EQ(dialog.progressBar.GetPos(), 20);
  view.SetPos(16000);
  EXPECT_EQ(dialog.progressBar.GetPos(), 16000);
  view.SetPos(20000);
  EXPECT_EQ(dialog.progressBar.GetPos(), 20000);
  view.Show(false);
  EXPECT_FALSE(dialog.IsShown());
  EXPECT_TRUE(dialog.IsWindow());
}

TEST_F(ProgressDialogTest, ClosingByHandOnlyHidesIt) {
  ASSERT_TRUE(dialog.Create());
  dialog.Show(true);
  // The close message must hide the window and not destroy it, since the same object is shown
  // again without another Create.
  dialog.SendMessage(WM_CLOSE);
  EXPECT_TRUE(dialog.IsWindow());
  EXPECT_FALSE(dialog.IsShown());
  dialog.Show(true);
  EXPECT_TRUE(dialog.IsShown()) << "the next flash shows it again";
}

TEST_F(ProgressDialogTest, WithoutAWindowEveryOperationDoesNothing) {
  ProgressView& view = dialog;
  view.Show(true);
  view.SetPos(16000);
  view.StepIt();
  view.Repaint();
  EXPECT_FALSE(dialog.IsWindow());
  EXPECT_FALSE(dialog.IsShown());
}

}  // namespace
}  // namespace zentrel::ui
