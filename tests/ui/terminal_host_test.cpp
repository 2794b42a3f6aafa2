// The terminal host: answers to boxes from lines of input, the password line typed
// as scan codes without echo, the file name line, and what it prints.
#include "ui/terminal/terminal_host.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <sstream>

#include "records/run_state.h"
#include "platform/win32api/message_box.h"
#include "ui/framework/framework.h"
#include "ui/pages/color_list_box.h"
#include "ui/pages/file_name_dialog.h"

namespace zentrel::ui {
namespace {

// Feeds the terminal host from a string stream and reads back what it prints, so boxes, dialogs
// and lists are tested without a real terminal. Use() loads the input, builds the host and
// installs it; from then on message boxes and modal dialogs take their answers from that input.
// The end of the input is a case of its own and must give a safe answer, never a hang. The
// progress tests also replace the clock, so simulated seconds pass in a loop.
class TerminalHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunState();
    ResetFrameworkForTesting();
  }
  void TearDown() override {
    // The framework holds a plain pointer to the host, so it is taken back before the fixture
    // destroys the host.
    SetHost(nullptr);
    ResetFrameworkForTesting();
    ResetRunState();
  }
  // Installs a terminal host reading `input`.
  TerminalHost& Use(const std::string& input) {
    // Replaces the text but leaves the stream's state flags, so a test that calls this in a loop
    // clears them first.
    in.str(input);
    host = std::make_unique<TerminalHost>(in, out);
    SetHost(host.get());
    return *host;
  }
  // The streams are declared before the host, which refers to them, so they outlive it.
  std::istringstream in;
  std::ostringstream out;
  std::unique_ptr<TerminalHost> host;
};

using BoxAnswerTest = TerminalHostTest;
using ScopedEchoOffTest = TerminalHostTest;

// A line is trimmed and must then be the full name or the first letter of a button the style
// offers; anything between, such as "ye" or "okay", gives 0, meaning no button. The icon and
// topmost bits in the style do not affect the result.
TEST_F(BoxAnswerTest, ALineNamesAButtonByNameOrFirstLetterInAnyCase) {
  struct Case {
    const char* line;
    unsigned style;
    int answer;
  };
  const std::vector<Case> cases{
      {"OK", MB_OK, IDOK},          {"ok", MB_OK, IDOK},           {"o", MB_OK, IDOK},
      {"  Ok  ", MB_OK, IDOK},      {"", MB_OK, 0},                {"cancel", MB_OK, 0},
      {"Cancel", MB_OKCANCEL, IDCANCEL}, {"C", MB_OKCANCEL, IDCANCEL}, {"o", MB_OKCANCEL, IDOK},
      {"yes", MB_OKCANCEL, 0},      {"YES", MB_YESNO, IDYES},      {"y", MB_YESNO, IDYES},
      {"No", MB_YESNO, IDNO},       {"n", MB_YESNO, IDNO},         {"ok", MB_YESNO, 0},
      {"okay", MB_OK, 0},           {"ye", MB_YESNO, 0},           {"x", MB_YESNO | MB_ICONWARNING, 0},
      {"N", MB_YESNO | MB_ICONWARNING | MB_TOPMOST, IDNO},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBoxAnswer(c.line, c.style), c.answer) << '"' << c.line << '"';
}

TEST_F(TerminalHostTest, ABoxIsAnsweredFromInputAndAsksAgainUntilALineNamesAButton) {
  struct Case {
    const char* input;
    unsigned style;
    int answer;
    int prompts;  // how often the buttons were printed
  };
  const std::vector<Case> cases{
      {"yes\n", MB_YESNO, IDYES, 1},
      {"maybe\n\nn\n", MB_YESNO, IDNO, 3},
      {"c\n", MB_OKCANCEL, IDCANCEL, 1},
      {"", MB_OKCANCEL, IDCANCEL, 1},         // end of input: the safe answer
      {"later\n", MB_YESNO, IDNO, 2},         // a wrong line, then the end
      {"", MB_OK, IDOK, 1},
      {"OK\r\n", MB_OK, IDOK, 1},
      {"\n", MB_OK, IDOK, 1},                 // Enter on a notice: its only button
      {"\n\nc\n", MB_OKCANCEL, IDCANCEL, 3},  // Enter chooses nothing where there are two
  };
  for (const Case& c : cases) {
    out.str("");
    in.clear();
    Use(c.input);
    const int answer = platform::MessageBoxA(nullptr, "Are you sure want to clear DMI Data?", "Zentrel Warning",
                                             c.style | MB_ICONWARNING | MB_TOPMOST);
    EXPECT_EQ(answer, c.answer) << c.input;
    const std::string printed = out.str();
    EXPECT_NE(printed.find("Zentrel Warning"), std::string::npos);
    EXPECT_NE(printed.find("Are you sure want to clear DMI Data?"), std::string::npos);
    const std::string buttons = BoxButtonNames(c.style);
    int prompts = 0;
    for (size_t at = printed.find(buttons); at != std::string::npos; at = printed.find(buttons, at + 1)) ++prompts;
    EXPECT_EQ(prompts, c.prompts) << c.input;
  }
}

// The prompt says what to type; a line that names no button is said to, before the
// prompt comes again; in a log every answer is written on the prompt's line, so that
// the log reads as the run went and ends with a whole line.
TEST_F(TerminalHostTest, ThePromptSaysWhatToTypeAndALogKeepsEachAnswer) {
  Use("maybe\nC\n");
  EXPECT_EQ(platform::MessageBoxA(nullptr, "Are you sure you want to update the BIOS ?", "Zentrel Warning",
                                  MB_OKCANCEL | MB_ICONWARNING),
            IDCANCEL);
  EXPECT_EQ(out.str(),
            "== Zentrel Warning ==\nAre you sure you want to update the BIOS ?\n"
            "[OK] [Cancel] (type OK or Cancel, or its first letter) maybe\n"
            "\"maybe\" is not one of the buttons.\n"
            "[OK] [Cancel] (type OK or Cancel, or its first letter) Cancel\n");
  out.str("");
  Use("\n");
  EXPECT_EQ(platform::MessageBoxA(nullptr, "Program BIOS OK", "Zentrel", MB_OK), IDOK);
  EXPECT_EQ(out.str(), "== Zentrel ==\nProgram BIOS OK\n[OK] (Enter for OK) OK\n");
  EXPECT_EQ(BoxAnswerHint(MB_YESNO), "(type Yes or No, or its first letter)");
}

// Silence is decided by the callers that choose whether to show a box; one that does reach the
// host is printed. With no input left, the single button OK is the answer.
TEST_F(TerminalHostTest, ABoxOfASilentRunIsStillPrinted) {
  RunOptions.silent = 1;
  Use("");
  EXPECT_EQ(platform::MessageBoxA(nullptr, "DeviceIoControl failed, Error: 31", "Zentrel Error",
                                  MB_OK | MB_ICONWARNING | MB_TOPMOST),
            IDOK);
  EXPECT_NE(out.str().find("DeviceIoControl failed, Error: 31"), std::string::npos);
  EXPECT_NE(out.str().find("[OK]"), std::string::npos);
}

// A password dialog whose edit records the keys it is given.
const DialogTemplate& PasswordTemplate() {
  // The lambda runs once, on the first call, and the finished template then stays constant.
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 134;
    d.caption = "Password Check";
    d.size = {200, 60};
    d.controls = {
        ctl::Make(ControlKind::StaticText, 1011, "Please input your BIOS setup password :", Rect::FromXYWH(5, 5, 190, 8)),
        ctl::Make(ControlKind::Edit, 1009, "", Rect::FromXYWH(5, 15, 190, 14),
                  style::kEditPassword | style::kEditAutoHScroll | style::kBorder),
        ctl::Make(ControlKind::DefaultButton, IDOK, "OK", Rect::FromXYWH(5, 40, 50, 14)),
        ctl::Make(ControlKind::PushButton, IDCANCEL, "Cancel", Rect::FromXYWH(60, 40, 50, 14)),
    };
    return d;
  }();
  return t;
}

class KeyRecordingEdit : public CEdit {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Records the character and the scan code carried in lParam, then passes the message on, so
    // the edit still receives its text.
    if (message == WM_CHAR) keys.push_back({static_cast<char>(wParam), KeyScanCode(lParam)});
    return CEdit::WindowProc(message, wParam, lParam);
  }
  std::vector<std::pair<char, uint8_t>> keys;
};

class PasswordDialog : public CDialog {
 public:
  PasswordDialog() : CDialog(PasswordTemplate()) {}
  // Binding the member to control 1009 is what routes the control's messages through the recording
  // WindowProc.
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 1009, edit); }
  KeyRecordingEdit edit;
};

TEST_F(TerminalHostTest, ThePasswordLineIsTypedAsScanCodesWithoutEcho) {
  Use("Ab1;\n");
  PasswordDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // The scan code names the key and not the case: 'A' has 0x1E just as 'a' would, and the capital
  // shows only in the character. The newline is not among the keys; it ends the line and presses
  // OK.
  const std::vector<std::pair<char, uint8_t>> expected{{'A', 0x1E}, {'b', 0x30}, {'1', 0x02}, {';', 0x27}};
  EXPECT_EQ(dialog.edit.keys, expected);
  const std::string printed = out.str();
  EXPECT_NE(printed.find("Please input your BIOS setup password :"), std::string::npos);
  // Looks for fragments as well as the whole word, and for asterisks, so neither a part of the
  // password nor its length may be printed.
  for (const char* typed : {"Ab1;", "Ab", "b1", "1;", "****"}) EXPECT_EQ(printed.find(typed), std::string::npos);
}

TEST_F(TerminalHostTest, ThePasswordDialogIsCancelledAtTheEndOfInput) {
  Use("");
  PasswordDialog dialog;
  // The end of input cancels, which keeps it apart from an empty password that was really entered.
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(dialog.edit.keys.empty());
}

TEST_F(TerminalHostTest, TheFileNameDialogTakesALineAsTheName) {
  struct Case {
    const char* input;
    const char* name;
    int cancelled;
  };
  const std::vector<Case> cases{
      {"/roms/new image.bin\n", "/roms/new image.bin", 0},
      {"", "/roms/new image.bin", 1},  // end of input: Cancel, the name stays
      {"\n", "", 0},
  };
  // One dialog serves all rows, which is why the second row can check that a cancelled entry keeps
  // the name chosen in the first. The third row shows that an empty line is accepted as a name and
  // is not a cancel.
  CFileNameDlg dialog;
  for (const Case& c : cases) {
    in.clear();
    Use(c.input);
    dialog.DoModal();
    EXPECT_EQ(dialog.chosenFileName, c.name) << c.input;
    EXPECT_EQ(dialog.cancelled, c.cancelled) << c.input;
  }
  EXPECT_NE(out.str().find("Please input BIOS file name :"), std::string::npos);
}

const DialogTemplate& StatusTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 136;
    d.caption = "Programming";
    d.size = {400, 200};
    // The two information lists share this style and each lies inside a group box whose caption
    // becomes its heading. The status list has neither.
    constexpr uint32_t kInfo = style::kListOwnerDrawFixed | style::kListHasStrings;
    d.controls = {
        ctl::Make(ControlKind::ListBox, 1006, "", Rect::FromXYWH(5, 5, 100, 60), style::kListSort),
        ctl::Make(ControlKind::ProgressBar, 1044, "", Rect::FromXYWH(5, 70, 190, 10)),
        ctl::Make(ControlKind::GroupBox, -1, "ROM BIOS Information", Rect::FromXYWH(200, 5, 190, 80)),
        ctl::Make(ControlKind::ListBox, 1007, "", Rect::FromXYWH(205, 15, 180, 65), kInfo),
        ctl::Make(ControlKind::GroupBox, -1, "New BIOS Information", Rect::FromXYWH(200, 90, 190, 80)),
        ctl::Make(ControlKind::ListBox, 1008, "", Rect::FromXYWH(205, 100, 180, 65), kInfo),
    };
    return d;
  }();
  return t;
}

class StatusDialog : public CDialog {
 public:
  StatusDialog() : CDialog(StatusTemplate()) {}
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, 1006, status);
    DDX_Control(dx, 1044, bar);
    DDX_Control(dx, 1007, romInfo);
    DDX_Control(dx, 1008, newBios);
  }
  CColorListBox status;
  CProgressCtrl bar;
  CColorListBox romInfo;
  CColorListBox newBios;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search goes on one character after each match, so overlapping matches count too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The flash sequence's bar: stepped once a millisecond for 12 s (it wraps six times),
// then set to 16000 and 20000. The terminal tells that work goes on while it is only
// stepped, and gives percentages only where they are set.
class TerminalProgressTest : public TerminalHostTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TerminalHostTest::SetUp();
    // Set after the base SetUp, which resets the framework. The lambda reads the member on each
    // call, so time moves only when a test adds to it.
    SetClockForTesting([this] { return now; });
  }
  std::string RunTheFlashSequencesBar() {
    in.str("");
    // The parameter chooses the form of the output: a line rewritten in place for a terminal, or
    // separate lines for a file or pipe.
    host = std::make_unique<TerminalHost>(in, out, -1, GetParam());
    SetHost(host.get());
    StatusDialog dialog;
    EXPECT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOWNORMAL);
    AppendAndSelect(dialog.status, "Programming.........");
    dialog.bar.SetRange32(0, 20000);
    dialog.bar.SetPos(0);
    // 12000 steps of 10 make 120000 units, six times the range of 20000, and the clock advances 12
    // s with them. No real time passes.
    for (int i = 0; i < 12000; ++i) {
      now += std::chrono::milliseconds(1);
      dialog.bar.StepIt();
    }
    dialog.bar.SetPos(16000);
    dialog.bar.SetPos(20000);
    AppendAndSelect(dialog.status, "Program BIOS OK !!!!!!");
    return out.str();
  }
  Clock::time_point now{};
};

TEST_P(TerminalProgressTest, ASteppedBarShowsElapsedTimeAndAMarkAndOneHundredPercentOnlyAtTheEnd) {
  const std::string printed = RunTheFlashSequencesBar();
  EXPECT_EQ(Count(printed, "100%"), 1u) << printed;
  // A position set outright is shown as its share of the range: 16000 of 20000 is 80%. The wraps
  // during stepping must add no percentage.
  EXPECT_EQ(Count(printed, "%"), 2u) << printed;  // 80% and 100%, both set outright
  EXPECT_NE(printed.find("  80%\n  100%\nProgram BIOS OK !!!!!!\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("working... 5 s"), std::string::npos) << printed;
  EXPECT_NE(printed.find("working... 10 s"), std::string::npos) << printed;
  // The mark turns from one showing to the next.
  EXPECT_NE(printed.find("working... 0 s |"), std::string::npos) << printed;
  if (GetParam()) {
    // On a terminal: one line rewritten in place, often, ended before the next line.
    EXPECT_EQ(Count(printed, "\n  working"), 0u) << printed;
    // Fifty showings in 12 s means a rewrite at least every 240 ms on average.
    EXPECT_GE(Count(printed, "\r  working... "), 50u);
    // The rewritten line has no newline of its own, so one must be printed before the percentage
    // or both would share a line.
    EXPECT_NE(printed.find(" \n  80%"), std::string::npos) << printed;
  } else {
    // Elsewhere (a file, a pipe): a line every 5 s, never a carriage return.
    EXPECT_EQ(printed.find('\r'), std::string::npos);
    // The showings fall at 0, 5 and 10 s; the next would be due at 15 s, after the stepping has
    // ended at 12 s.
    EXPECT_EQ(Count(printed, "working... "), 3u) << printed;
    EXPECT_NE(printed.find("  working... 5 s /\n"), std::string::npos) << printed;
  }
}

INSTANTIATE_TEST_SUITE_P(Output, TerminalProgressTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Test names may hold only letters and digits here, so the flag is
                           // turned into a word.
                           return info.param ? "OnATerminal" : "ToAFileOrPipe";
                         });

TEST_F(TerminalHostTest, TheInformationListsGetTheHeadingsOfTheirGroups) {
  Use("");
  StatusDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOWNORMAL);
  dialog.romInfo.AddString("BIOS Version : V1.20");
  dialog.romInfo.AddString("Release Date : 03/16/09");
  AppendAndSelect(dialog.status, "Loading BIOS binary file OK !!!");
  dialog.newBios.AddString("BIOS Version : V1.21");
  // Output has moved to the other list in between, so this line needs its heading again. Two lines
  // in a row from the same list share one heading.
  dialog.romInfo.AddString("Model ID : ABC");
  const std::string printed = out.str();
  EXPECT_NE(printed.find("-- ROM BIOS Information --\nBIOS Version : V1.20\nRelease Date : 03/16/09\n"
                         "Loading BIOS binary file OK !!!\n"
                         "-- New BIOS Information --\nBIOS Version : V1.21\n"
                         "-- ROM BIOS Information --\nModel ID : ABC\n"),
            std::string::npos)
      << printed;
  // The status list has no heading of its own.
  EXPECT_EQ(Count(printed, "-- "), 3u) << printed;
}

TEST_F(ScopedEchoOffTest, TurnsEchoOffOnATerminalAndBackOn) {
  int master = -1;
  int slave = -1;
  // A pseudo-terminal gives the test a real terminal device even when its own input is a file or a
  // pipe.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);
  {
    // Echo is off only for this block; the destructor restores it at the closing brace, and the
    // later tcgetattr checks that.
    ScopedEchoOff quiet(slave);
    EXPECT_TRUE(quiet.Active());
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_FALSE(during.c_lflag & ECHO);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(after.c_lflag & ECHO);
  close(slave);
  close(master);
  // A pipe is no terminal: nothing to turn off.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Active() tells the caller whether echo was really turned off; on a descriptor that is no
  // terminal it is false and the object changes nothing.
  EXPECT_FALSE(ScopedEchoOff(fds[0]).Active());
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace zentrel::ui
