// The file name dialog: its template, the name kept between uses, OK and Cancel,
// and Browse with the filter of the current ROM's layout.
#include "ui/pages/file_name_dialog.h"

#include <gtest/gtest.h>

#include "records/run_state.h"
#include "records/bios_image.h"
#include "support/test_host.h"

namespace zentrel::ui {
namespace {

constexpr uint32_t kDialog = 135;
constexpr int kEdit = 1013;
constexpr int kBrowse = 1015;
constexpr int kHint = 1016;

// The host is declared before the dialog, so it is built first and destroyed last and is there for
// the dialog's whole life.
class FileNameDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
  // Resetting afterwards as well keeps the layout flags a test sets from reaching tests of other
  // fixtures.
  void TearDown() override { ResetRunState(); }
  TestHost host;
  CFileNameDlg dialog;
};

TEST_F(FileNameDialogTest, TemplateHasTheControlsOfTheDialog) {
  const DialogTemplate& t = FileNameDialogTemplate();
  EXPECT_EQ(t.id, kDialog);
  EXPECT_EQ(t.caption, "Enter File Name");
  // One line taller than the field and buttons need: the hint below them.
  EXPECT_EQ(t.size, (Size{261, 71}));
  EXPECT_EQ(t.fontName, "MS Sans Serif");
  EXPECT_EQ(t.fontPointSize, 8);
  struct Expected {
    int id;
    ControlKind kind;
    const char* text;
    Rect rect;
  };
  const std::vector<Expected> controls{
      {1014, ControlKind::StaticText, nullptr, Rect::FromXYWH(7, 7, 247, 8)},
      {kEdit, ControlKind::Edit, "", Rect::FromXYWH(7, 19, 247, 14)},
      {IDOK, ControlKind::DefaultButton, "OK", Rect::FromXYWH(21, 40, 50, 14)},
      {IDCANCEL, ControlKind::PushButton, "Cancel", Rect::FromXYWH(86, 40, 50, 14)},
      {kBrowse, ControlKind::PushButton, "Browse....", Rect::FromXYWH(204, 40, 50, 14)},
      {kHint, ControlKind::StaticText, nullptr, Rect::FromXYWH(7, 58, 247, 8)},
  };
  for (const Expected& e : controls) {
    const ControlTemplate* c = t.FindControl(e.id);
    ASSERT_NE(c, nullptr) << e.id;
    EXPECT_EQ(c->kind, e.kind) << e.id;
    if (e.text) { EXPECT_EQ(c->text, e.text) << e.id; }
    EXPECT_EQ(c->rect, e.rect) << e.id;
  }
  const uint32_t editStyle = t.FindControl(kEdit)->style;
  EXPECT_TRUE(editStyle & style::kBorder);
  EXPECT_TRUE(editStyle & style::kTabStop);
  EXPECT_TRUE(editStyle & style::kEditAutoHScroll);
}

TEST_F(FileNameDialogTest, InitialisationShowsThePromptTheHintAndTheLastNameWithOkAsDefault) {
  dialog.SetChosenFileName("/images/old.bin");
  host.WhenShown(kDialog, [&](CWnd& window) {
    EXPECT_EQ(window.GetDlgItemText(1014), "Please input BIOS file name :");
    // Browse.... takes only a file that exists: the hint says where a new name goes.
    EXPECT_EQ(window.GetDlgItemText(kHint), "Type a new file's name above; Browse.... picks existing files.");
    EXPECT_TRUE(window.GetDlgItem(kHint)->IsShown());
    EXPECT_EQ(window.GetDlgItemText(kEdit), "/images/old.bin");
    EXPECT_EQ(dialog.GetDefID(), static_cast<UINT>(IDOK));
    host_input::Click(*window.GetDlgItem(IDCANCEL));
  });
  dialog.DoModal();
  EXPECT_TRUE(host.WasShown(kDialog));
}

TEST_F(FileNameDialogTest, OkAndCancelAcrossUses) {
  struct Use {
    const char* typed;  // null: nothing typed
    int button;
    const char* name;
    int cancelled;
  };
  // Typing a file that does not exist returns it unchanged; Cancel keeps the name of
  // before; the next use starts with the last name.
  const std::vector<Use> uses{
      {"/no/such/file.bin", IDOK, "/no/such/file.bin", 0},
      {"/typed/then/cancelled.bin", IDCANCEL, "/no/such/file.bin", 1},
      {nullptr, IDOK, "/no/such/file.bin", 0},
      {"", IDOK, "", 0},
  };
  // The rows depend on their order, because all of them use the same dialog. The third types
  // nothing and presses OK, and gets the first row's name, which shows that the cancelled second
  // row did not replace it.
  for (const Use& use : uses) {
    if (use.typed) host.SetTextWhenShown(kDialog, kEdit, use.typed);
    host.ClickWhenShown(kDialog, use.button);
    // The call goes through the base class, the view other code has of the dialog, while the
    // dialog's own field is compared next to it.
    FileNameChooser& chooser = dialog;
    chooser.DoModal();
    EXPECT_EQ(chooser.ChosenFileName(), use.name);
    EXPECT_EQ(dialog.cancelled, use.cancelled);
    EXPECT_EQ(chooser.Cancelled(), use.cancelled == 1);
  }
}

TEST_F(FileNameDialogTest, CancellingTheFileDialogEmptiesTheName) {
  dialog.SetChosenFileName("/images/old.bin");
  host.ClickWhenShown(kDialog, kBrowse);
  host.CancelFileDialog();
  // Actions queued for the same dialog run in the order they were queued, so this one sees the
  // field after Browse has been handled and the file dialog cancelled.
  host.WhenShown(kDialog, [&](CWnd& window) {
    EXPECT_EQ(window.GetDlgItemText(kEdit), "");
    host_input::Click(*window.GetDlgItem(IDOK));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.chosenFileName, "");
  EXPECT_EQ(dialog.cancelled, 0);
}

TEST_F(FileNameDialogTest, BrowsePutsTheChosenPathInTheField) {
  host.ClickWhenShown(kDialog, kBrowse);
  host.AnswerFileDialog("/roms/new.wph");
  host.ClickWhenShown(kDialog, IDOK);
  dialog.DoModal();
  EXPECT_EQ(dialog.chosenFileName, "/roms/new.wph");
  // The count is asserted first because the lines below index the list.
  ASSERT_EQ(host.FileDialogs().size(), 1u);
  EXPECT_TRUE(host.FileDialogs()[0].open);
  EXPECT_EQ(host.FileDialogs()[0].defaultExtension, "");
  EXPECT_EQ(host.FileDialogs()[0].initialFileName, "");
}

TEST_F(FileNameDialogTest, BrowseFiltersByTheLayoutOfTheCurrentRom) {
  struct Case {
    uint32_t flags;
    const char* description;
    const char* pattern;
  };
  const std::vector<Case> cases{
      {0x10, "WPHFiles (*.wph) ", " *.wph"},  // Phoenix
      {0x00, "BINFiles (*.bin) ", " *.bin"},  // Corvane
      {0x08, "BINFiles (*.bin) ", " *.bin"},  // Award
      {0x18, "BINFiles (*.bin) ", " *.bin"},  // Award wins over Phoenix
  };
  for (const Case& c : cases) {
    // Bits 0x08 and 0x10 mark the two layouts, and 0x18 has both set. Only 0x10 alone gives the
    // wph filter.
    RomInfo.flags = c.flags;
    host.ClickWhenShown(kDialog, kBrowse);
    host.ClickWhenShown(kDialog, IDCANCEL);
    dialog.DoModal();
    // The host is shared by all cases and its list grows with each round, so the current request
    // is the last one.
    const FileDialogRequest& request = host.FileDialogs().back();
    ASSERT_EQ(request.filters.size(), 1u) << c.flags;
    EXPECT_EQ(request.filters[0].description, c.description) << c.flags;
    EXPECT_EQ(request.filters[0].pattern, c.pattern) << c.flags;
    // Masking lets further flags be present but requires all the bits named here.
    EXPECT_EQ(request.flags & 0x13808u, 0x13808u);
    EXPECT_EQ(request.flags & kFrameworkFileDialogFlags, kFrameworkFileDialogFlags);
  }
}

TEST_F(FileNameDialogTest, TheFilterTextSplitsAtEveryBar) {
  // The text has four pieces between its bars, taken in pairs of description and pattern, so two
  // filters result. A semicolon does not split: it stays inside one pattern.
  const auto filters = ParseFileFilter("Images (*.bin;*.rom)|*.bin;*.rom|All (*.*)|*.*||");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[1].description, "All (*.*)");
  EXPECT_EQ(filters[1].pattern, "*.*");
  EXPECT_TRUE(ParseFileFilter("").empty());
  EXPECT_TRUE(ParseFileFilter("|||").empty());
  // A description without a pattern after it makes no filter.
  EXPECT_TRUE(ParseFileFilter("only a description").empty());
}

}  // namespace
}  // namespace zentrel::ui
