// The terminal host: the program without a display. Message boxes are prompts
// answered by one line naming a button; the password dialog reads one line without
// echo and types it as a PC keyboard would; the file name dialog reads one line as
// the name; list lines and the progress bar are printed as they change. At the end
// of input every box takes its safe answer and every dialog is cancelled.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ui/framework/framework.h"
#include "ui/terminal/terminal_input.h"
#include "ui/terminal/terminal_mode_guard.h"

namespace zentrel::ui {

// The answer a line gives to a box of `style` (IDOK, IDCANCEL, IDYES, IDNO), or 0
// when it names none of the box's buttons: a button's name or its first letter, in
// any case, blanks around it ignored.
int ParseBoxAnswer(std::string_view line, unsigned style);
// The names of a box's buttons, as printed: "[OK] [Cancel]".
std::string BoxButtonNames(unsigned style);
// What to type, printed after the names: "(type OK or Cancel, or its first letter)",
// "(Enter for OK)" for a notice with one button.
std::string BoxAnswerHint(unsigned style);

class TerminalHost : public Host {
 public:
  // Reads answers from `in`, prints to `out`; `terminalFd` is the descriptor behind
  // `in` whose echo the password prompt turns off (-1: none). On a terminal
  // (`outputIsTerminal`) the line of a bar that is working is rewritten in place.
  TerminalHost(std::istream& in, std::ostream& out, int terminalFd = -1, bool outputIsTerminal = false);
  // Reads answers from the descriptor itself, a byte at a time (and turns off its echo
  // for the password), prints to `out`.
  TerminalHost(int inputFd, std::ostream& out, bool outputIsTerminal);
  // Standard input and output.
  static std::unique_ptr<TerminalHost> ForStandardStreams();

  void WindowChanged(CWnd& window, WindowChange change) override;
  void ControlChanged(CWnd& control, ControlChange change, int index) override;
  void ModalLoopStarting(CWnd& dialog) override;
  int MessageBox(CWnd* owner, std::string_view text, std::string_view caption, unsigned style) override;
  bool FileOpenDialog(CWnd* owner, const FileDialogRequest& request, std::string* path) override;
  std::unique_ptr<CDC> CreateClientDC(CWnd& window) override;

 private:
  bool ReadLine(std::string* line);
  // Whether the terminal shows what was typed (input and output both a terminal).
  bool AnswersEchoed() const;
  void PrintWindowTexts(CWnd& window);
  void AskPassword(CWnd& dialog, CWnd& edit);
  void AskText(CWnd& dialog, CWnd& edit);

  TerminalInput input_;
  std::ostream& out_;
  int terminalFd_;
  // What the terminal shows of a bar: the tenths set outright ("80%"), and while it is
  // only stepped, that work goes on (the elapsed time and a turning mark).
  struct BarLine {
    int printedDecile = 0;
    bool stepping = false;
    Clock::time_point stepsSince{};
    Clock::time_point lastShown{};
    unsigned turns = 0;
  };
  void ShowProgressSet(CWnd& control, const ControlState& state);
  void ShowProgressStep(CWnd& control, const ControlState& state);
  // A line rewritten in place is ended before anything else is printed.
  void EndWorkingLine();
  // The heading of a list inside a group box ("ROM BIOS Information"), printed before
  // its lines whenever another list or window printed in between.
  void PrintListHeading(CWnd& list);

  std::map<const ControlState*, BarLine> bars_;
  bool outputIsTerminal_;
  bool workingLineOpen_ = false;
  const ControlState* lastList_ = nullptr;
};

// How often the working line is shown: in place on a terminal, as a new line elsewhere.
constexpr std::chrono::milliseconds kWorkingRedrawOnTerminal{200};
constexpr std::chrono::milliseconds kWorkingLineElsewhere{5000};

}  // namespace zentrel::ui
