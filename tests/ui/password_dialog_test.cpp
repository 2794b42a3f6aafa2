// The password check: its template, the keys each of the three modes records (with the
// eight-key limit, backspace, case folding and the keypad), the beeping navigation
// keys, Cancel, a right and a wrong password against the emulated firmware, and the
// keys wiped with the dialog.
#include "ui/pages/password_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "firmware/request_channel.h"
#include "records/bios_image.h"
#include "page_test_support.h"
#include "support/test_host.h"
#include "tools/password_keys.h"
#include "tools/rom_builder.h"

namespace zentrel::ui {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(PasswordDialogTemplateTest, PromptMaskedFieldAndButtons) {
  const DialogTemplate& t = PasswordDialogTemplate();
  EXPECT_EQ(t.id, 134u);
  EXPECT_EQ(t.caption, "Password Check");
  EXPECT_EQ(t.fontName, "MS Sans Serif");
  ASSERT_EQ(t.controls.size(), 4u);
  const ControlTemplate* edit = t.FindControl(1009);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->kind, ControlKind::Edit);
  // One expectation per style bit, with the bit in the failure text, so a lost style is named
  // instead of showing up as an unequal mask.
  for (uint32_t bit : {style::kEditPassword, style::kEditAutoHScroll, style::kBorder, style::kTabStop})
    EXPECT_NE(edit->style & bit, 0u) << bit;
  ASSERT_NE(t.FindControl(1011), nullptr);
  EXPECT_EQ(t.FindControl(1011)->kind, ControlKind::StaticText);
  EXPECT_EQ(t.FindControl(IDOK)->kind, ControlKind::DefaultButton);
  EXPECT_EQ(t.FindControl(IDOK)->text, "OK");
  EXPECT_EQ(t.FindControl(IDCANCEL)->kind, ControlKind::PushButton);
  EXPECT_EQ(t.FindControl(IDCANCEL)->text, "Cancel");
}

// One key as the keyboard gives it.
struct Press {
  uint8_t virtualKey;
  uint8_t scanCode;
  bool extended;
  char character;  // 0: the key types none
  // A down message with this bit set is what separates the two keypad 7 presses below: brand mode
  // records 0x08 for the first press and 0x47 for the held one.
  bool repeat;     // the previous-state bit of a held key
};

// A character that no key stroke produces is skipped without a failure, so the result can be
// shorter than the text. Backspace goes in as '\b' and keeps that as its character, so it also
// reaches the field as a WM_CHAR.
std::vector<Press> Typed(std::string_view text) {
  std::vector<Press> presses;
  for (char c : text) {
    const auto key = KeyStrokeForCharacter(c);
    if (key) presses.push_back(Press{key->virtualKey, key->scanCode, key->extended, c, false});
  }
  return presses;
}
const Press kKeypad7{0x67, 0x47, false, '7', false};
const Press kKeypad7Held{0x67, 0x47, false, '7', true};
const Press kKeypadSlash{0x6F, 0x35, true, '/', false};

// The messages of one key, handled now: down, the character, up.
void PressNow(CWnd& edit, const Press& p) {
  // SendMessage calls the window procedure at once and bypasses the queue, so nothing translates
  // the key down. That is why the WM_CHAR has to be sent by hand, between down and up.
  edit.SendMessage(WM_KEYDOWN, p.virtualKey, MakeKeyData(p.scanCode, p.extended, p.repeat, false));
  if (p.character)
    edit.SendMessage(WM_CHAR, static_cast<uint8_t>(p.character), MakeKeyData(p.scanCode, p.extended, p.repeat, false));
  // A key going up was down before, so both the previous-state and the transition bit are set
  // here, whatever the press says about repeat.
  edit.SendMessage(WM_KEYUP, p.virtualKey, MakeKeyData(p.scanCode, p.extended, true, true));
}

struct Mode {
  const char* name;
  layout::Kind layout;
  bool brand;
  PasswordKeyMode expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the mode's name for the parameter
// instead of its raw bytes.
void PrintTo(const Mode& c, std::ostream* out) { *out << c.name; }

// Mixed case, digits and a semicolon, six keys in all and so under the limit of eight. Plain scan
// code mode does not record the semicolon, so there only five keys count.
constexpr char kPassword[] = "Ab12;x";

class PasswordDialogTest : public ::testing::TestWithParam<Mode> {
 protected:
  // A fatal failure in here skips the test body, but TearDown still runs.
  void SetUp() override {
    ResetRunState();
    tools::MachineSpec machineSpec;
    machineSpec.rom = tools::DefaultRomSpec(GetParam().layout);
    machineSpec.brand = GetParam().brand;
    machineSpec.setupPassword = kPassword;
    ASSERT_TRUE(machine.Start(machineSpec));
    // The flags are set by hand from the layout, after the reset, so that the dialog code sees the
    // same layout as the ROM the machine was built with.
    RomInfo.flags = tools::LayoutFlags(GetParam().layout);
    ASSERT_TRUE(OpenFlashDevice());  // open while the dialog runs, as the General page has it
  }
  void TearDown() override {
    // The device is closed while the machine's driver still runs; the machine member is destroyed
    // only after TearDown.
    CloseFlashDevice();
    ResetRunState();
  }

  // Counts over the whole event log, which is read again on each call. A test that asks more than
  // once must therefore subtract an earlier count. The space after the title keeps a longer title
  // with the same beginning from matching.
  int Requests(const std::string& title) const {
    const std::string events = machine.Events();
    const std::string line = "request title=" + title + " ";
    int count = 0;
    for (size_t at = events.find(line); at != std::string::npos; at = events.find(line, at + 1)) ++count;
    return count;
  }

  TestHost host;
  pagetest::EmulatedMachine machine;
};

TEST_P(PasswordDialogTest, TheModeFollowsTheLayoutAndTheBrand) {
  EXPECT_EQ(CurrentPasswordKeyMode(), GetParam().expected);
}

TEST_P(PasswordDialogTest, RecordedKeysAndMask) {
  // Each row holds one expected result per key mode. An empty list means that the mode records
  // nothing for those presses.
  struct Case {
    const char* name;
    std::vector<Press> presses;
    Bytes scanCodes;
    Bytes brandScanCodes;
    Bytes characters;
  };
  auto join = [](std::vector<Press> a, const std::vector<Press>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Backspace removes a recorded key, not just a mask character. For "ab\bc" the scan codes go 1E,
  // 1E 30, 1E, then 1E 2E. In "12345678\b9" the eighth place is freed, so the 9 is stored as 0x0A
  // instead of being dropped as a ninth key.
  const std::vector<Case> cases = {
      {"letters, digits and the semicolon",
       Typed("Ab1;"),
       {0x1E, 0x30, 0x02},
       {0x1E, 0x30, 0x02, 0x27},
       {'a', 'b', '1', ';'}},
      {"upper and lower case are one key", Typed("qQ"), {0x10, 0x10}, {0x10, 0x10}, {'q', 'q'}},
      {"the ninth key is dropped",
       Typed("123456789"),
       {2, 3, 4, 5, 6, 7, 8, 9},
       {2, 3, 4, 5, 6, 7, 8, 9},
       {'1', '2', '3', '4', '5', '6', '7', '8'}},
      {"backspace with nothing recorded", Typed("\bx"), {0x2D}, {0x2D}, {'x'}},
      {"backspace takes the last key", Typed("ab\bc"), {0x1E, 0x2E}, {0x1E, 0x2E}, {'a', 'c'}},
      {"backspace frees a place after eight",
       Typed("12345678\b9"),
       {2, 3, 4, 5, 6, 7, 8, 0x0A},
       {2, 3, 4, 5, 6, 7, 8, 0x0A},
       {'1', '2', '3', '4', '5', '6', '7', '9'}},
      {"keypad 7 is the 7 of the main row", {kKeypad7}, {}, {0x08}, {'7'}},
      {"a held keypad 7 keeps its own code", {kKeypad7Held}, {}, {0x47}, {'7'}},
      {"keypad slash, an extended key", {kKeypadSlash}, {}, {0x35}, {}},
      {"blank and punctuation", Typed(" [-"), {}, {0x39, 0x1A, 0x0C}, {}},
      {"a shifted digit records its key", Typed("!"), {0x02}, {0x02}, {}},
      {"keypad after letters", join(Typed("z"), {kKeypad7}), {0x2C}, {0x2C, 0x08}, {'z', '7'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& expected = GetParam().expected == PasswordKeyMode::ScanCodes        ? c.scanCodes
                            : GetParam().expected == PasswordKeyMode::BrandScanCodes ? c.brandScanCodes
                                                                                     : c.characters;
    CPasswordDlg dialog;
    std::string mask;
    uint8_t keys[password_edit::kKeyBytes] = {};
    int count = -1;
    // The callback is registered before DoModal because that call returns only when the dialog has
    // ended. Keys and mask must be read in here, before the Cancel click, since the keys are wiped
    // by the time DoModal returns.
    host.WhenShown(134, [&](CWnd& window) {
      CWnd* edit = window.GetDlgItem(1009);
      // The control found by its id must be the dialog's own member object, otherwise the messages
      // sent to it would not reach the recorder that CopyKeys reads.
      ASSERT_EQ(edit, &dialog.passwordEdit);
      for (const Press& p : c.presses) PressNow(*edit, p);
      mask = edit->GetWindowText();
      dialog.passwordEdit.CopyKeys(keys, &count);
      host_input::Click(*window.GetDlgItem(IDCANCEL));
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(Bytes(keys, keys + count), expected);
    // The places behind the last key must be zero, so a key taken back by backspace leaves no
    // trace in the buffer.
    EXPECT_TRUE(std::all_of(keys + count, keys + password_edit::kKeyBytes, [](uint8_t b) { return b == 0; }));
    // Once the dialog ends, the keys are gone.
    uint8_t after[password_edit::kKeyBytes];
    int countAfter = -1;
    dialog.passwordEdit.CopyKeys(after, &countAfter);
    EXPECT_EQ(countAfter, 0);
    // The buffer was left uninitialised on purpose of this check: CopyKeys has to write every byte
    // of it, even when it reports no keys.
    EXPECT_TRUE(std::all_of(std::begin(after), std::end(after), [](uint8_t b) { return b == 0; }));
    // The control shows one mask character per key and never holds what was typed.
    EXPECT_EQ(mask, std::string(expected.size(), '*'));
  }
  // Checked after all the cases: a dropped ninth key and a backspace with nothing to remove stay
  // silent too.
  EXPECT_TRUE(host.Beeps().empty());
}

TEST_P(PasswordDialogTest, NavigationKeysBeepAndChangeNothing) {
  const std::vector<uint8_t> blocked = {0x10, 0x11, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24,
                                        0x25, 0x26, 0x27, 0x28, 0x2C, 0x2D, 0x90, 0x91};
  // These must not beep. They also record nothing, because only down and up are sent: 'A' adds no
  // key and VK_BACK removes none without a WM_CHAR.
  const std::vector<uint8_t> passedOn = {VK_DELETE, VK_ESCAPE, VK_TAB, 'A', VK_BACK, VK_RETURN, VK_MENU};
  CPasswordDlg dialog;
  int keysBefore = -1;
  std::string maskAfter;
  host.WhenShown(134, [&](CWnd& window) {
    CWnd& edit = *window.GetDlgItem(1009);
    for (const Press& p : Typed("k1")) PressNow(edit, p);
    for (uint8_t vk : blocked) {
      EXPECT_EQ(edit.SendMessage(WM_KEYDOWN, vk, MakeKeyData(0, false, false, false)), 0);
      EXPECT_EQ(edit.SendMessage(WM_KEYUP, vk, MakeKeyData(0, false, true, true)), 0);
    }
    for (uint8_t vk : passedOn) {
      edit.SendMessage(WM_KEYDOWN, vk, MakeKeyData(0, false, false, false));
      edit.SendMessage(WM_KEYUP, vk, MakeKeyData(0, false, true, true));
    }
    maskAfter = edit.GetWindowText();
    // Read after both loops, so it shows that the two keys typed first are all that is recorded.
    keysBefore = dialog.passwordEdit.KeyCount();
    host_input::Click(*window.GetDlgItem(IDCANCEL));
  });
  dialog.DoModal();
  // One beep per blocked key, 16 in all. A beep on the key up as well would give 32.
  EXPECT_EQ(host.Beeps(), std::vector<unsigned>(blocked.size(), MB_ICONEXCLAMATION));
  EXPECT_EQ(maskAfter, "**");
  EXPECT_EQ(keysBefore, 2);
}

TEST_P(PasswordDialogTest, CancelFailsTheCheckWithoutABox) {
  for (const char* typed : {"", "Ab1"}) {
    SCOPED_TRACE(typed);
    // RunStatus is global and still holds the failure of the previous round, so without this reset
    // the later checks would pass by themselves.
    RunStatus = 0;
    CPasswordDlg dialog;
    if (*typed) host.TypeWhenShown(134, 1009, typed);
    host.ClickWhenShown(134, IDCANCEL);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(RunStatus, status::kPasswordFailed);
  }
  // Closing by the frame is Cancel too.
  RunStatus = 0;
  CPasswordDlg dialog;
  host.CloseWhenShown(134);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(RunStatus, status::kPasswordFailed);
  EXPECT_TRUE(host.Boxes().empty());
  // The machine is new for each test, so the count covers all three cancelled dialogs above.
  EXPECT_EQ(Requests("SetChkSetupPasswd"), 0) << "Cancel asked the firmware";
}

TEST_P(PasswordDialogTest, TheFirmwareJudgesThePassword) {
  struct Case {
    const char* typed;
    bool right;
  };
  // The wrong entries are a different last letter, nothing at all, and the right password with one
  // key too many.
  const std::vector<Case> cases = {{kPassword, true}, {"Ab12;y", false}, {"", false}, {"Ab12;xx", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    RunStatus = 0;
    // Boxes and logged requests pile up over the cases, so each case compares against the counts
    // taken before its dialog opens.
    const size_t boxesBefore = host.Boxes().size();
    const int brandQuestionsBefore = Requests("AskIsTavikModel");
    CPasswordDlg dialog;
    // The way a host delivers typing: key messages with their scan codes.
    if (*c.typed) host.TypeWhenShown(134, 1009, c.typed);
    host.ClickWhenShown(134, IDOK);
    // A wrong password also ends the dialog with IDOK. Only RunStatus and the error box tell the
    // two outcomes apart.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    if (c.right) {
      EXPECT_EQ(RunStatus, 0u);
      EXPECT_EQ(host.Boxes().size(), boxesBefore);
    } else {
      EXPECT_EQ(RunStatus, status::kPasswordFailed);
      ASSERT_EQ(host.Boxes().size(), boxesBefore + 1);
      const TestHost::Box& box = host.Boxes().back();
      EXPECT_EQ(box.text, "Password Check Error !");
      EXPECT_EQ(box.caption, "Check Password");
      EXPECT_EQ(box.style, MB_OK | MB_TOPMOST);
      EXPECT_EQ(box.ownerTemplate, 134u);
    }
    // The brand is asked afresh for every character a Phoenix ROM's field takes.
    const int expectedQuestions =
        GetParam().layout == layout::Kind::Phoenix ? static_cast<int>(std::min<size_t>(std::strlen(c.typed), 8)) : 0;
    // With the Phoenix layout the four cases expect 6, 6, 0 and 7 questions; with the other layout
    // each expects none.
    EXPECT_EQ(Requests("AskIsTavikModel") - brandQuestionsBefore, expectedQuestions);
  }
  EXPECT_EQ(machine.Events().find("request title=SetChkSetupPasswd status=0x0 ah=0x0") != std::string::npos, true);
}

TEST_P(PasswordDialogTest, TheKeysAreWipedWithTheDialog) {
  // scan codes of z q 9 x, or the characters: whatever this mode records for "zq9x".
  const Bytes recorded = tools::RecordedPasswordKeys("zq9x", RomInfo.flags, GetParam().brand);
  // The length matters to the searches below: an empty pattern would be found at once in any
  // storage.
  ASSERT_EQ(recorded.size(), 4u);
  alignas(CPasswordDlg) unsigned char storage[sizeof(CPasswordDlg)];
  std::memset(storage, 0, sizeof storage);  // no byte of it is left undefined for the search
  // Built in a local buffer so that its bytes can still be read after the destructor has run. The
  // destructor must be called by hand for the same reason, and there is no delete.
  auto* dialog = new (storage) CPasswordDlg();
  host.TypeWhenShown(134, 1009, "zq9x");
  host.ClickWhenShown(134, IDCANCEL);
  dialog->DoModal();
  // Looks only at the bytes of the object itself; memory it merely points to is not searched.
  auto holdsKeys = [&] {
    return std::search(storage, storage + sizeof storage, recorded.begin(), recorded.end()) != storage + sizeof storage;
  };
  // Once the check is over nothing needs them: gone as the dialog ends, not only when
  // the object goes (the general page keeps its dialog for the whole run), and never
  // held in the object itself.
  EXPECT_FALSE(holdsKeys());
  uint8_t keys[password_edit::kKeyBytes];
  int count = -1;
  dialog->passwordEdit.CopyKeys(keys, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(std::search(std::begin(keys), std::end(keys), recorded.begin(), recorded.end()), std::end(keys));
  dialog->~CPasswordDlg();
  // Searched again because the destructor has run in between and must not leave the keys in the
  // storage either.
  EXPECT_FALSE(holdsKeys());
}

// The two Phoenix rows differ only in the brand, which decides between brand scan codes and
// characters. The last argument turns each name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Modes, PasswordDialogTest,
    ::testing::Values(Mode{"ScanCodes", layout::Kind::Corvane, false, PasswordKeyMode::ScanCodes},
                      Mode{"BrandScanCodes", layout::Kind::Phoenix, true, PasswordKeyMode::BrandScanCodes},
                      Mode{"Characters", layout::Kind::Phoenix, false, PasswordKeyMode::Characters}),
    [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

// Needs no emulated machine, since it only reads the prompt and cancels. Without the fixture it
// has to reset the run state itself, before and after.
TEST(PasswordDialogPromptTest, TheStaticShowsString104) {
  ResetRunState();
  TestHost host;
  CPasswordDlg dialog;
  std::string prompt;
  host.WhenShown(134, [&](CWnd& window) {
    prompt = window.GetDlgItemText(1011);
    host_input::Click(*window.GetDlgItem(IDCANCEL));
  });
  dialog.DoModal();
  EXPECT_EQ(prompt, "Please input your BIOS setup password :");
  ResetRunState();
}

}  // namespace
}  // namespace zentrel::ui
