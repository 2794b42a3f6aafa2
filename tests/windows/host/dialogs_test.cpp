// The smaller windows through the real Win32 host: an owner-drawn list draws through
// its own DrawItem on the real list's device context, the progress control follows the
// framework's position, the system's message box shows the text and answers with the
// button clicked (the framework's messages going on meanwhile), the system's file
// dialog answers the name dialog's Browse button, and the password field hands its
// real keys with their scan codes to the framework.
#include <gtest/gtest.h>

#include <cstring>

#include "ui/framework/controls.h"
#include "ui/framework/dialog.h"
#include "ui/framework/message_queue.h"
#include "ui/pages/file_name_dialog.h"
#include "ui/pages/password_dialog.h"
#include "ui/pages/progress_dialog.h"
#include "win32_host_fixture.h"
#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32test {
namespace {

using win32::HWND;

HWND H(void* hwnd) { return static_cast<HWND>(hwnd); }

constexpr int kListId = 10;
constexpr int kBarId = 11;
constexpr int kNoteId = 12;
constexpr COLORREF kLineColour = RGB(0x12, 0x80, 0xC0);

const DialogTemplate& ListAndBarTemplate() {
  static const DialogTemplate source = [] {
    DialogTemplate t;
    t.id = 900;
    t.caption = "Lines and progress";
    t.size = Size{180, 120};
    t.controls = {
        ctl::Make(ControlKind::ListBox, kListId, "", Rect::FromXYWH(7, 7, 120, 60),
                  style::kBorder | style::kVScroll | style::kListOwnerDrawFixed | style::kListNotify),
        ctl::Make(ControlKind::ProgressBar, kBarId, "", Rect::FromXYWH(7, 75, 120, 10)),
        ctl::Make(ControlKind::PushButton, kNoteId, "Note", Rect::FromXYWH(130, 7, 45, 14)),
        ctl::Make(ControlKind::PushButton, IDCANCEL, "Close", Rect::FromXYWH(130, 99, 45, 14)),
    };
    return t;
  }();
  return source;
}

// A list that draws each line as a block of its colour and keeps what it was asked.
class RecordingList : public CListBox {
 public:
  struct Drawn {
    int index;
    UINT state;
    Rect rect;
  };
  void DrawItem(DRAWITEMSTRUCT* item) override {
    drawn.push_back(Drawn{item->itemID, item->itemState, item->rcItem});
    if (item->itemID >= 0) item->hDC->FillSolidRect(item->rcItem, kLineColour);
  }
  std::vector<Drawn> drawn;
};

class ListAndBarDialog : public CDialog {
 public:
  ListAndBarDialog() : CDialog(ListAndBarTemplate()) { MapCommand(kNoteId, [this] { ++notes; }); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    list.SubclassDlgItem(kListId, this);
    bar.SubclassDlgItem(kBarId, this);
    return TRUE;
  }
  RecordingList list;
  CProgressCtrl bar;
  int notes = 0;
};

class DialogsTest : public Win32HostTest {};

TEST_F(DialogsTest, AnOwnerDrawnListDrawsEveryLineThroughItsOwnDrawing) {
  ListAndBarDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  for (const char* line : {"first", "second", "third"}) dialog.list.AddString(line);
  dialog.list.SetCurSel(1);
  Pump();
  HWND list = H(HandleOf(dialog.list));
  ASSERT_EQ(::SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(::SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
  dialog.list.drawn.clear();
  ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE("line " + std::to_string(index));
    RECT line{};
    ::SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&line));
    auto drawn = std::find_if(dialog.list.drawn.begin(), dialog.list.drawn.end(),
                              [&](const RecordingList::Drawn& d) { return d.index == index; });
    ASSERT_NE(drawn, dialog.list.drawn.end());
    // The system's rectangle and the selection reach the list as they are.
    EXPECT_EQ(drawn->rect, (Rect{line.left, line.top, line.right, line.bottom}));
    EXPECT_EQ((drawn->state & ODS_SELECTED) != 0, index == 1);
    // The line's height is the framework's (LB_GETITEMHEIGHT), and what shows is the
    // colour the list drew.
    EXPECT_EQ(line.bottom - line.top, static_cast<int>(dialog.list.SendMessage(LB_GETITEMHEIGHT)));
    HDC dc = ::GetDC(list);
    EXPECT_EQ(::GetPixel(dc, (line.left + line.right) / 2, (line.top + line.bottom) / 2), kLineColour);
    ::ReleaseDC(list, dc);
  }
  // A line chosen with the mouse is the framework's selection.
  RECT third{};
  ::SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
  const LPARAM at = MAKELPARAM(third.left + 5, third.top + 2);
  ::SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageA(list, WM_LBUTTONUP, 0, at);
  Pump();
  EXPECT_EQ(dialog.list.GetCurSel(), 2);
  dialog.DestroyWindow();
}

TEST_F(DialogsTest, TheProgressControlFollowsTheFrameworksPosition) {
  ListAndBarDialog dialog;
  ASSERT_TRUE(dialog.Create());
  HWND bar = H(HandleOf(dialog.bar));
  ASSERT_TRUE(::IsWindow(bar));
  dialog.bar.SetRange32(0, 200);
  PBRANGE range{};
  ::SendMessageA(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 200);
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"set", [&] { dialog.bar.SetPos(150); }},
      {"stepped", [&] { dialog.bar.SetStep(30); dialog.bar.StepIt(); }},
      {"stepped past the end, wrapped", [&] { dialog.bar.StepIt(); }},
      {"set past the end", [&] { dialog.bar.SetPos(500); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    Pump();
    EXPECT_EQ(::SendMessageA(bar, PBM_GETPOS, 0, 0), dialog.bar.GetPos());
  }
  // The program's own progress dialog, as the flash sequence moves it.
  CProgressDlg progress;
  ASSERT_TRUE(progress.Create());
  progress.Show(true);
  progress.SetPos(12000);
  Pump();
  HWND real = H(ControlHandle(progress, progress_dialog::kBarId));
  ASSERT_TRUE(::IsWindowVisible(real));
  EXPECT_EQ(::SendMessageA(real, PBM_GETPOS, 0, 0), 12000);
  dialog.DestroyWindow();
}

TEST_F(DialogsTest, TheMessageBoxShowsItsTextAndAnswersWithTheButtonClicked) {
  ListAndBarDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  Pump();
  WindowScript script;
  std::string shown;
  bool posted = false;
  script.WhileBoxShown("Question", [&](void* box) {
    shown = TextOf(::GetDlgItem(H(box), 0xFFFF));
    // The framework's own messages keep being handled while the box is up.
    if (!posted) {
      PostMessage(&dialog, WM_COMMAND, MAKEWPARAM(kNoteId, BN_CLICKED), 0);
      posted = true;
      return false;
    }
    if (dialog.notes == 0) return false;
    EXPECT_NE(::GetDlgItem(H(box), IDYES), nullptr);
    ClickButton(::GetDlgItem(H(box), IDNO));
    return true;
  });
  EXPECT_EQ(platform::MessageBoxA(dialog.Handle(), "Go on?\tnow", "Question", MB_YESNO | MB_ICONQUESTION),
            IDNO);
  EXPECT_EQ(shown, "Go on?\tnow");
  EXPECT_EQ(dialog.notes, 1);
  EXPECT_FALSE(script.Pending());
  dialog.DestroyWindow();
}

class PasswordFieldTest : public ProgramTest {};

TEST_F(PasswordFieldTest, KeysTypedIntoTheRealFieldReachTheFrameworkWithTheirScanCodes) {
  CPasswordDlg dialog;
  WindowScript script;
  int count = -1;
  uint8_t keys[password_edit::kKeyBytes] = {};
  std::string fieldText;
  script.WhenShown(password_dialog::kTemplateId, [&](CWnd&) {
    HWND field = H(ControlHandle(dialog, password_dialog::kEditId));
    ASSERT_TRUE(::IsWindow(field));
    ::SetFocus(field);
    // 'a', 'b', '1' as the keyboard driver posts them: key down with its scan code,
    // the character, key up.
    const struct {
      UINT key;
      UINT scan;
      char character;
    } typed[] = {{'A', 0x1E, 'a'}, {'B', 0x30, 'b'}, {'1', 0x02, '1'}};
    for (const auto& k : typed) {
      ::PostMessageA(field, WM_KEYDOWN, k.key, static_cast<LPARAM>(1 | (k.scan << 16)));
      ::PostMessageA(field, WM_CHAR, static_cast<WPARAM>(k.character), static_cast<LPARAM>(1 | (k.scan << 16)));
      ::PostMessageA(field, WM_KEYUP, k.key, static_cast<LPARAM>(1 | (k.scan << 16) | (3u << 30)));
    }
    Pump();
    dialog.passwordEdit.CopyKeys(keys, &count);
    fieldText = TextOf(field);
    dialog.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  ASSERT_EQ(count, 3);
  EXPECT_EQ(keys[0], 0x1E);
  EXPECT_EQ(keys[1], 0x30);
  EXPECT_EQ(keys[2], 0x02);
  // The system's field only ever held the mask.
  EXPECT_EQ(fieldText, "***");
}

class FileDialogTest : public ProgramTest {};

// The path as the system spells it in full (drive, backslashes).
std::string FullPath(const std::string& path) {
  char full[MAX_PATH] = {};
  ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return full;
}

TEST_F(FileDialogTest, TheBrowseButtonOpensTheSystemsFileDialogAndTakesItsAnswer) {
  const std::string image = FullPath(machine->MachineFolder() + "/new.bin");
  CFileNameDlg dialog;
  WindowScript script;
  script.WhenShown(file_name_dialog::kTemplateId, [&](CWnd&) {
    script.WhileBoxShown("Open", [&](void* box) {
      // The name field of the system's dialog (a combo box in the Explorer look).
      constexpr int kNameCombo = 0x47C;  // cmb13
      constexpr int kNameEdit = 0x480;   // edt1
      HWND name = ::GetDlgItem(H(box), kNameCombo);
      if (!name) name = ::GetDlgItem(H(box), kNameEdit);
      EXPECT_NE(name, nullptr);
      ::SetWindowTextA(name, image.c_str());
      ClickButton(::GetDlgItem(H(box), IDOK));
      return true;
    });
    ClickButton(ControlHandle(dialog, file_name_dialog::kBrowseId));
    Pump();
    EXPECT_FALSE(script.Pending());
    // The name came back into the dialog's real field.
    EXPECT_EQ(TextOf(ControlHandle(dialog, file_name_dialog::kNameEditId)), image);
    ClickButton(ControlHandle(dialog, IDOK));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.chosenFileName, image);
}

}  // namespace
}  // namespace zentrel::ui::win32test
