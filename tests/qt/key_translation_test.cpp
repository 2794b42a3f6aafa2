// Keys as a PC keyboard reports them: from the X/Wayland keycode where there is one,
// from the key and its text where there is none; and the masked edit that hands them
// to the framework with their scan codes.
#include "ui/qt/key_translation.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "qt_test_support.h"
#include "ui/framework/keyboard.h"

namespace zentrel::ui::qttest {
namespace {

using qt::PcKey;
using qt::Set1FromEvdev;
using qt::TranslateKey;

// Key translation is checked in two layers: tables of inputs go straight to Set1FromEvdev and
// TranslateKey, then simulated Qt key events go through a real dialog with a password edit.
// RecordingEdit stands in front of CEdit's message handling, notes the key messages and passes
// them on, so a test can compare scan codes while the text is still entered. The dialog must be
// created before its Qt widget is looked up, and the messages are read after the events have been
// pumped or the modal loop has ended.
TEST(Set1FromEvdevTest, TheMainBlockSharesItsCodesAndTheExtendedKeysAreMapped) {
  struct Case {
    uint32_t evdev;
    uint8_t scan;
    bool extended;
  };
  // The extended flag is part of the result because scan codes repeat: 0x53 is the keypad point
  // without it and Delete with it, and 0x45 is Pause without it and Num Lock with it.
  const Case cases[] = {
      {1, 0x01, false},    // Escape
      {2, 0x02, false},    // 1
      {16, 0x10, false},   // Q
      {30, 0x1E, false},   // A
      {39, 0x27, false},   // ;
      {57, 0x39, false},   // space
      {71, 0x47, false},   // keypad 7
      {83, 0x53, false},   // keypad point
      {88, 0x58, false},   // F12
      {69, 0x45, true},    // Num Lock
      {96, 0x1C, true},    // keypad Enter
      {98, 0x35, true},    // keypad slash
      {103, 0x48, true},   // Up
      {105, 0x4B, true},   // Left
      {111, 0x53, true},   // Delete
      {119, 0x45, false},  // Pause
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.evdev);
    const auto code = Set1FromEvdev(c.evdev);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(code->scanCode, c.scan);
    EXPECT_EQ(code->extended, c.extended);
  }
  // A code with no PC key gives an empty optional, not a scan code of zero, so a caller has to
  // test the result before reading it.
  EXPECT_FALSE(Set1FromEvdev(0).has_value());
  EXPECT_FALSE(Set1FromEvdev(240).has_value());
}

// The fields from key to xkb are the arguments of TranslateKey in their order; the last four are
// the expected result.
struct KeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
  uint32_t native;
  // Says whether native may be read as an XKB keycode, which is the evdev code plus 8. Native 24
  // is then evdev 16, scan code 0x10; native 111 is evdev 103, extended 0x48.
  bool xkb;
  uint8_t virtualKey;
  uint8_t scanCode;
  bool extended;
  // Zero means the key types nothing. Delete expects zero although Qt hands over the text 0x7F
  // with it.
  char character;
};

// Several rows differ in one input to show what decides the result. Key_7 gives scan code 0x08
// alone and 0x47 with the keypad modifier; native 24 gives 0x10 when it is an XKB keycode and
// 0x1E, taken from the key, when it is not. The virtual key stays 'A' in both of the latter rows.
TEST(TranslateKeyTest, ScanCodeVirtualKeyAndCharacterOfEachKindOfKey) {
  const KeyCase cases[] = {
      {"letter without a native code", Qt::Key_A, Qt::NoModifier, "a", 0, false, 'A', 0x1E, false, 'a'},
      {"capital letter", Qt::Key_A, Qt::ShiftModifier, "A", 0, false, 'A', 0x1E, false, 'A'},
      {"digit", Qt::Key_7, Qt::NoModifier, "7", 0, false, '7', 0x08, false, '7'},
      {"semicolon", Qt::Key_Semicolon, Qt::NoModifier, ";", 0, false, VK_OEM_1, 0x27, false, ';'},
      {"keypad 7", Qt::Key_7, Qt::KeypadModifier, "7", 0, false, VK_NUMPAD0 + 7, 0x47, false, '7'},
      {"keypad minus", Qt::Key_Minus, Qt::KeypadModifier, "-", 0, false, VK_SUBTRACT, 0x4A, false, '-'},
      {"keypad slash", Qt::Key_Slash, Qt::KeypadModifier, "/", 0, false, VK_DIVIDE, 0x35, true, '/'},
      {"left arrow", Qt::Key_Left, Qt::NoModifier, "", 0, false, VK_LEFT, 0x4B, true, 0},
      {"backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", 0, false, VK_BACK, 0x0E, false, '\b'},
      {"delete types nothing", Qt::Key_Delete, Qt::NoModifier, "\x7f", 0, false, VK_DELETE, 0x53, true, 0},
      {"shift", Qt::Key_Shift, Qt::NoModifier, "", 0, false, VK_SHIFT, 0x2A, false, 0},
      // With XKB keycodes the keyboard's own code wins: an AZERTY "a" is the Q key.
      {"xkb letter", Qt::Key_A, Qt::NoModifier, "a", 24, true, 'A', 0x10, false, 'a'},
      {"xkb keypad 1", Qt::Key_1, Qt::KeypadModifier, "1", 87, true, VK_NUMPAD0 + 1, 0x4F, false, '1'},
      {"xkb up", Qt::Key_Up, Qt::NoModifier, "", 111, true, VK_UP, 0x48, true, 0},
      // Native codes that are not XKB keycodes are not read as such.
      {"foreign native code", Qt::Key_A, Qt::NoModifier, "a", 24, false, 'A', 0x1E, false, 'a'},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = TranslateKey(c.key, c.modifiers, c.text, c.native, c.xkb);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->virtualKey, c.virtualKey);
    EXPECT_EQ(key->scanCode, c.scanCode);
    EXPECT_EQ(key->extended, c.extended);
    EXPECT_EQ(key->character, c.character);
  }
}

// With native code 0 there is only the key and its text to go by, and neither a media key nor an
// unknown key with a non-ASCII letter leads to a PC key.
TEST(TranslateKeyTest, AKeyNoPcKeyboardHasIsNone) {
  EXPECT_FALSE(TranslateKey(Qt::Key_VolumeUp, Qt::NoModifier, "", 0, false).has_value());
  EXPECT_FALSE(TranslateKey(Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("é"), 0, false).has_value());
}

// --- The masked edit ---------------------------------------------------------------

constexpr int kPasswordEdit = 1009;

// Built at the first call and kept until the program ends, so the reference given to each
// KeysDialog stays valid.
const DialogTemplate& PasswordTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 901;
    d.caption = "Keys";
    d.size = {200, 60};
    d.controls = {
        ctl::Make(ControlKind::Edit, kPasswordEdit, "", Rect::FromXYWH(7, 7, 150, 14),
                  style::kBorder | style::kEditPassword | style::kEditAutoHScroll),
        ctl::Make(ControlKind::DefaultButton, IDOK, "OK", Rect::FromXYWH(7, 30, 50, 14)),
        ctl::Make(ControlKind::PushButton, IDCANCEL, "Cancel", Rect::FromXYWH(70, 30, 50, 14)),
    };
    return d;
  }();
  return t;
}

// Records the key data of every message the edit gets, as the page's edit reads it.
class RecordingEdit : public CEdit {
 public:
  struct Message {
    UINT message;
    WPARAM wParam;
    uint8_t scanCode;
    bool extended;
  };
  std::vector<Message> messages;

 protected:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Recording comes before the base class acts, so the list keeps the order of arrival. Scan
    // code and flags are both packed in lParam; 0x100 in the flags word is the extended-key bit,
    // as in Win32.
    if (message == WM_KEYDOWN || message == WM_CHAR || message == WM_KEYUP)
      messages.push_back(Message{message, wParam, KeyScanCode(lParam), (KeyFlags(lParam) & 0x100) != 0});
    return CEdit::DefWindowProc(message, wParam, lParam);
  }
};

class KeysDialog : public CDialog {
 public:
  KeysDialog() : CDialog(PasswordTemplate()) {}
  // Binds the recording edit to the control; without this the key messages would not pass through
  // its DefWindowProc.
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kPasswordEdit, edit); }
  RecordingEdit edit;
};

class PasswordLineEditTest : public QtHostTest {
 protected:
  // Keeps order and repeats, so comparing the result with a list also checks how many messages
  // came and in what sequence.
  std::vector<uint8_t> ScanCodesOf(UINT message) const {
    std::vector<uint8_t> codes;
    for (const auto& m : dialog.edit.messages)
      if (m.message == message) codes.push_back(m.scanCode);
    return codes;
  }
  KeysDialog dialog;
};

TEST_F(PasswordLineEditTest, TypedKeysReachTheEditWithTheirScanCodesAndShowMasked) {
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOWNORMAL);
  Pump();
  auto* edit = ControlAs<QLineEdit>(dialog, kPasswordEdit);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  QTest::keyClicks(edit, "ab1;");
  QTest::keyClick(edit, Qt::Key_7, Qt::KeypadModifier);
  QTest::keyClick(edit, Qt::Key_Left);
  Pump();
  // In order: a, b, 1, semicolon, keypad 7, Left. The keypad 7 must come as 0x47, not as the 0x08
  // of the digit row.
  EXPECT_EQ(ScanCodesOf(WM_KEYDOWN), (std::vector<uint8_t>{0x1E, 0x30, 0x02, 0x27, 0x47, 0x4B}));
  EXPECT_EQ(ScanCodesOf(WM_KEYUP), (std::vector<uint8_t>{0x1E, 0x30, 0x02, 0x27, 0x47, 0x4B}));
  // The arrow types nothing; the others their characters.
  EXPECT_EQ(ScanCodesOf(WM_CHAR).size(), 5u);
  // The last message is the release of Left, an extended key.
  EXPECT_TRUE(dialog.edit.messages.back().extended);
  EXPECT_EQ(dialog.GetDlgItemText(kPasswordEdit), "ab1;7");
  EXPECT_EQ(edit->text(), "ab1;7");
  EXPECT_EQ(edit->displayText().size(), 5);
  // The mask has one character per typed one, yet must not show the text itself.
  EXPECT_NE(edit->displayText(), edit->text());
}

TEST_F(PasswordLineEditTest, ReturnAndEscapeGoToTheDialogNotTheEdit) {
  struct Case {
    Qt::Key key;
    intptr_t result;
  };
  for (const Case& c : {Case{Qt::Key_Return, IDOK}, Case{Qt::Key_Escape, IDCANCEL}}) {
    SCOPED_TRACE(c.key);
    // A new dialog for each key, so its recorded messages start empty; the fixture's own dialog is
    // not created in this test.
    KeysDialog modal;
    WindowScript script;
    script.WhenShown(901, [key = c.key](qt::DialogSurface& surface) {
      auto* edit = dynamic_cast<QLineEdit*>(surface.ControlWidget(kPasswordEdit));
      ASSERT_NE(edit, nullptr);
      // The x shows that the edit does receive keys, which gives meaning to the absence of Return
      // and Escape from its messages.
      QTest::keyClicks(edit, "x");
      QTest::keyClick(edit, key);
    });
    EXPECT_EQ(modal.DoModal(), c.result);
    std::vector<WPARAM> keys;
    for (const auto& m : modal.edit.messages)
      if (m.message == WM_KEYDOWN) keys.push_back(m.wParam);
    // Virtual keys of letters are the capitals, so a typed x is recorded as 'X'.
    EXPECT_EQ(keys, std::vector<WPARAM>{'X'});
  }
}

}  // namespace
}  // namespace zentrel::ui::qttest
