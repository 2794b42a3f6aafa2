// Dialogs: modal runs and their nesting, EndDialog, modeless windows, commands by
// id, the data exchange and the controls' own behaviour.
#include "ui/framework/dialog.h"

#include <gtest/gtest.h>

#include "records/run_state.h"
#include "support/test_host.h"
#include "ui/framework/framework.h"

namespace zentrel::ui {
namespace {

// Drives dialogs through their life the way a user would, with a test host in place of the window
// system. Both dialog classes share one set of controls and differ in template id, which is how
// the host knows which window a planned click or callback is for. DoModal returns only when its
// dialog has ended, so such actions must be registered before it is called. Modeless dialogs have
// no loop of their own, so those tests drain the message queue themselves after a click.
// OuterDialog records in its fields what its handlers saw, and the tests read them afterwards.
constexpr uint32_t kOuterId = 910;
constexpr uint32_t kInnerId = 911;
constexpr int kOpenInner = 20;
constexpr int kAutoCheck = 21;
constexpr int kRadioA = 22;
constexpr int kRadioB = 23;
// A control id; the style that turns the control off is style::kDisabled, a different constant.
constexpr int kDisabled = 24;
constexpr int kName = 25;
constexpr int kEndFromHandler = 26;

DialogTemplate MakeTemplate(uint32_t id, std::string caption) {
  DialogTemplate t;
  t.id = id;
  t.caption = std::move(caption);
  t.size = {200, 100};
  // The group style on "A" starts a radio group that "B", placed right after it without the style,
  // belongs to. Putting another control between them or giving "B" the style could break their
  // exclusion.
  t.controls = {
      ctl::Make(ControlKind::DefaultButton, IDOK, "OK", Rect::FromXYWH(5, 80, 50, 14)),
      ctl::Make(ControlKind::PushButton, IDCANCEL, "Cancel", Rect::FromXYWH(60, 80, 50, 14)),
      ctl::Make(ControlKind::PushButton, kOpenInner, "Inner", Rect::FromXYWH(115, 80, 50, 14)),
      ctl::Make(ControlKind::AutoCheckBox, kAutoCheck, "Check", Rect::FromXYWH(5, 5, 60, 10)),
      ctl::Make(ControlKind::AutoRadioButton, kRadioA, "A", Rect::FromXYWH(5, 20, 60, 10), style::kGroup),
      ctl::Make(ControlKind::AutoRadioButton, kRadioB, "B", Rect::FromXYWH(5, 32, 60, 10)),
      ctl::Make(ControlKind::PushButton, kDisabled, "Off", Rect::FromXYWH(70, 5, 50, 14), style::kDisabled),
      ctl::Make(ControlKind::Edit, kName, "", Rect::FromXYWH(70, 25, 100, 14), style::kBorder),
      ctl::Make(ControlKind::PushButton, kEndFromHandler, "End", Rect::FromXYWH(70, 45, 50, 14)),
  };
  return t;
}

const DialogTemplate& OuterTemplate() {
  static const DialogTemplate t = MakeTemplate(kOuterId, "Outer");
  return t;
}
const DialogTemplate& InnerTemplate() {
  static const DialogTemplate t = MakeTemplate(kInnerId, "Inner");
  return t;
}

class InnerDialog : public CDialog {
 public:
  InnerDialog() : CDialog(InnerTemplate()) {}
  BOOL OnInitDialog() override {
    ++initialised;
    return CDialog::OnInitDialog();
  }
  int initialised = 0;
};

class OuterDialog : public CDialog {
 public:
  OuterDialog() : CDialog(OuterTemplate()) {
    // DoModal runs a second loop inside this handler, so the lines after it run only once the
    // inner dialog has ended. Reading IsWindow() at that point shows whether the outer window
    // outlived the inner one.
    MapCommand(kOpenInner, [this] {
      innerResult = inner.DoModal();
      outerStillOpenDuringInner = IsWindow();
      ++innerRuns;
    });
    MapCommand(kDisabled, [this] { ++disabledClicks; });
    // Differs from IDOK and IDCANCEL, so a result of 77 can only have come through this handler.
    MapCommand(kEndFromHandler, [this] { EndDialog(77); });
    // Stores the state as the handler finds it, which shows that the button has already toggled
    // when its command arrives.
    MapCommand(kAutoCheck, [this] { checkSeen.push_back(static_cast<int>(IsDlgButtonChecked(kAutoCheck))); });
  }
  // The same calls serve both directions: they fill the controls from the fields, or the fields
  // from the controls, as dx tells them.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kName, name);
    DDX_Check(dx, kAutoCheck, check);
  }
  BOOL OnInitDialog() override {
    ++initialised;
    return CDialog::OnInitDialog();
  }
  InnerDialog inner;
  // No button id used here, so a handler that never ran cannot pass for an inner result.
  intptr_t innerResult = -100;
  bool outerStillOpenDuringInner = false;
  int innerRuns = 0;
  int disabledClicks = 0;
  int initialised = 0;
  std::vector<int> checkSeen;
  std::string name = "before";
  int check = 0;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  void TearDown() override { ResetRunState(); }
  TestHost host;
};

TEST_F(DialogTest, DoModalRunsUntilEndDialogAndReturnsItsResult) {
  struct Case {
    int button;
    intptr_t result;
  };
  for (const Case& c : {Case{IDOK, IDOK}, Case{IDCANCEL, IDCANCEL}, Case{kEndFromHandler, 77}}) {
    OuterDialog dialog;
    host.ClickWhenShown(kOuterId, c.button);
    EXPECT_EQ(dialog.DoModal(), c.result) << "button " << c.button;
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_EQ(dialog.initialised, 1);
  }
  EXPECT_EQ(host.StuckCount(), 0);
}

TEST_F(DialogTest, ModalLoopsNestAndTheInnerEndsFirst) {
  OuterDialog dialog;
  host.ClickWhenShown(kOuterId, kOpenInner);
  // Ending the outer window from inside the inner loop takes effect when the inner returns.
  host.WhenShown(kInnerId, [&](CWnd& inner) {
    EXPECT_EQ(host.ModalDepth(), 2);
    // Only notes the outer result: the outer loop cannot return while the inner one runs on top of
    // it. The click on Cancel then ends the inner loop with IDCANCEL, the handler finishes, and
    // the outer DoModal returns IDOK.
    dialog.EndDialog(IDOK);
    host_input::Click(*inner.GetDlgItem(IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.innerRuns, 1);
  EXPECT_EQ(dialog.innerResult, IDCANCEL);
  EXPECT_TRUE(dialog.outerStillOpenDuringInner);
  const std::vector<uint32_t> shown{kOuterId, kInnerId};
  EXPECT_EQ(host.ShownTemplates(), shown);
  EXPECT_EQ(host.ModalDepth(), 0);
}

TEST_F(DialogTest, ADialogEndedDuringItsInitialisationIsNeverShown) {
  class EndsAtOnce : public CDialog {
   public:
    EndsAtOnce() : CDialog(InnerTemplate()) {}
    BOOL OnInitDialog() override {
      // Ends the dialog before its loop has started. DoModal still returns the 5, and the window
      // is created but not shown.
      EndDialog(5);
      return TRUE;
    }
  } dialog;
  EXPECT_EQ(dialog.DoModal(), 5);
  EXPECT_TRUE(host.WasCreated(kInnerId));
  EXPECT_FALSE(host.WasShown(kInnerId));
}

TEST_F(DialogTest, ClosingByTheFrameIsCancel) {
  OuterDialog dialog;
  host.CloseWhenShown(kOuterId);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, DataExchangeFillsTheControlsAtInitAndReadsThemBackOnOk) {
  OuterDialog dialog;
  dialog.check = BST_CHECKED;
  // Proves that the callback ran; without it, the expectations inside could be skipped unnoticed.
  bool checked = false;
  host.WhenShown(kOuterId, [&](CWnd& window) {
    EXPECT_EQ(window.GetDlgItemText(kName), "before");
    EXPECT_EQ(window.IsDlgButtonChecked(kAutoCheck), static_cast<UINT>(BST_CHECKED));
    checked = true;
    host_input::SetEditText(*window.GetDlgItem(kName), "typed");
    // The box starts checked from the field, so one click clears it, and OK carries BST_UNCHECKED
    // back into check.
    host_input::Click(*window.GetDlgItem(kAutoCheck));
    host_input::Click(*window.GetDlgItem(IDOK));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(checked);
  EXPECT_EQ(dialog.name, "typed");
  EXPECT_EQ(dialog.check, BST_UNCHECKED);
  // Cancel leaves the members alone.
  host.SetTextWhenShown(kOuterId, kName, "discarded");
  // Registered after the text change, so the edit holds "discarded" when Cancel is clicked. The
  // field keeps "typed" from the first run because Cancel does not read the controls back.
  host.ClickWhenShown(kOuterId, IDCANCEL);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.name, "typed");
}

TEST_F(DialogTest, AutomaticButtonsToggleAndRadioButtonsExcludeEachOther) {
  OuterDialog dialog;
  ASSERT_TRUE(dialog.Create());
  auto click = [&](int id) {
    host_input::Click(*dialog.GetDlgItem(id));
    // Drains the queue until nothing is left, so the click has been handled before the next check.
    while (PumpOneMessage()) {
    }
  };
  // Create leaves the window hidden, and clicks on hidden buttons are ignored, so it has to be
  // shown first.
  dialog.ShowWindow(SW_SHOW);
  click(kAutoCheck);
  click(kAutoCheck);
  EXPECT_EQ(dialog.checkSeen, (std::vector<int>{BST_CHECKED, BST_UNCHECKED}));
  click(kRadioA);
  EXPECT_EQ(dialog.IsDlgButtonChecked(kRadioA), 1u);
  click(kRadioB);
  EXPECT_EQ(dialog.IsDlgButtonChecked(kRadioA), 0u);
  EXPECT_EQ(dialog.IsDlgButtonChecked(kRadioB), 1u);
}

TEST_F(DialogTest, ClicksOnDisabledOrHiddenButtonsDoNothing) {
  OuterDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  auto click = [&](int id) {
    host_input::Click(*dialog.GetDlgItem(id));
    while (PumpOneMessage()) {
    }
  };
  click(kDisabled);
  EXPECT_EQ(dialog.disabledClicks, 0);
  dialog.EnableDlgItem(kDisabled, TRUE);
  click(kDisabled);
  EXPECT_EQ(dialog.disabledClicks, 1);
  // The button is enabled by now, so hiding alone must be enough to stop the click.
  dialog.ShowDlgItem(kDisabled, SW_HIDE);
  click(kDisabled);
  EXPECT_EQ(dialog.disabledClicks, 1);
  // A click that comes in by message regardless of the user still reaches the handler.
  dialog.SendMessage(WM_COMMAND, kDisabled);
  EXPECT_EQ(dialog.disabledClicks, 2);
}

TEST_F(DialogTest, AModelessDialogIsHiddenByEndDialogAndStaysAlive) {
  OuterDialog dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_FALSE(dialog.IsWindowVisible());  // the template is not visible
  EXPECT_FALSE(dialog.Create());           // only once
  dialog.ShowWindow(SW_SHOWNORMAL);
  EXPECT_TRUE(dialog.IsWindowVisible());
  host_input::Close(dialog);
  while (PumpOneMessage()) {
  }
  EXPECT_TRUE(dialog.IsWindow());
  EXPECT_FALSE(dialog.IsWindowVisible());
  // Still 1, so the refused second Create did not initialise the dialog again.
  EXPECT_EQ(dialog.initialised, 1);
}

TEST_F(DialogTest, ControlsOfAWindowlessDialogAnswerNothing) {
  OuterDialog dialog;
  EXPECT_EQ(dialog.GetDlgItem(kName), nullptr);
  dialog.SetDlgItemText(kName, "x");
  EXPECT_EQ(dialog.GetDlgItemText(kName), "");
  EXPECT_FALSE(dialog.ShowWindow(SW_SHOW));
  // Succeeds although there are no controls to read, and leaves the field untouched.
  EXPECT_EQ(dialog.UpdateData(TRUE), TRUE);
  EXPECT_EQ(dialog.name, "before");
}

TEST_F(DialogTest, SetDefIdMovesTheDefaultButton) {
  OuterDialog dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(dialog.GetDefID(), static_cast<UINT>(IDOK));
  dialog.SetDefID(kOpenInner);
  EXPECT_EQ(dialog.GetDefID(), static_cast<UINT>(kOpenInner));
  // The reply also carries a flag in its high word, so only the low word is the id.
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(dialog.SendMessage(DM_GETDEFID))), kOpenInner);
}

TEST_F(DialogTest, TheMainWindowIsForgottenWhenItGoes) {
  // Held by pointer so that it can be destroyed while owned, declared later, still exists.
  auto dialog = std::make_unique<OuterDialog>();
  ASSERT_TRUE(dialog->Create());
  SetMainWnd(dialog.get());
  InnerDialog owned;
  ASSERT_TRUE(owned.Create());
  // No owner was passed to Create; the main window was taken instead. That is why SetMainWnd has
  // to come before it.
  EXPECT_EQ(owned.GetOwner(), dialog.get());
  dialog.reset();
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  EXPECT_FALSE(owned.IsWindow());  // owned windows go with their owner
}

TEST_F(DialogTest, ProgressBarKeepsItsRangeAndWrapsWhenStepping) {
  static const DialogTemplate source = [] {
    DialogTemplate t;
    t.id = 912;
    t.controls = {ctl::Make(ControlKind::ProgressBar, 1044, "", Rect::FromXYWH(0, 0, 100, 10))};
    return t;
  }();
  CDialog dialog(source);
  ASSERT_TRUE(dialog.Create());
  CProgressCtrl bar;
  ASSERT_TRUE(bar.SubclassDlgItem(1044, &dialog));
  EXPECT_EQ(bar.StepIt(), 0);  // default range 0..100, step 10
  EXPECT_EQ(bar.GetPos(), 10);
  bar.SetRange32(0, 20000);
  bar.SetPos(19995);
  // 19995 plus the step of 10 is 20005, past the end of 20000, and the excess of 5 becomes the new
  // position.
  bar.StepIt();
  EXPECT_EQ(bar.GetPos(), 5);
  // Setting a position does not wrap: 30000 is held at the upper end, 20000. The call returns the
  // position before it, 5.
  EXPECT_EQ(bar.SetPos(30000), 5);
  EXPECT_EQ(bar.GetPos(), 20000);
  // Addressed through the dialog by id, to check that the control answers messages as well as
  // calls on bar.
  dialog.SendDlgItemMessage(1044, PBM_SETPOS, 16000);
  EXPECT_EQ(dialog.SendDlgItemMessage(1044, PBM_GETPOS), 16000);
}

}  // namespace
}  // namespace zentrel::ui
