/*
 * Turns the framework's callbacks into lines on an output stream and takes the user's answers from
 * a line-based input. Window, list and progress notifications print as they arrive; a modal dialog
 * with an edit is answered as its loop starts, by reading a line, putting it in the edit and
 * clicking a button. Boxes and the file prompt instead return their answer to the caller. The
 * printing paths share two pieces of state: whether a progress line is still open, which must be
 * ended before other output, and which list printed last, which decides when a heading is
 * repeated.
 */
#include "ui/terminal/terminal_host.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <iostream>
#include <vector>

#include "ui/framework/tabbed_text.h"
#include "ui/terminal/visible_text.h"

namespace zentrel::ui {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 0x7F can be.
std::string Lower(std::string_view text) {
  std::string out;
  for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result is a view into the caller's text, so that text must outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// The first edit in control order wins. Null sends ModalLoopStarting down the path that only
// prints; a non-null result has a State() the caller may dereference.
CWnd* FindEdit(CWnd& dialog) {
  for (CWnd* control : dialog.Controls())
    if (control->State() && control->State()->kind == ControlKind::Edit) return control;
  return nullptr;
}

// Longer than any password the field records (it keeps 8 keys); the rest is dropped.
constexpr size_t kSecretLineCapacity = 256;

// Measures in characters: one pixel a character is enough to keep extents ordered.
class CharacterDC : public CDC {
 public:
  Size GetTextExtent(std::string_view text) override { return Size{static_cast<int>(text.size()), 1}; }
};

}  // namespace

// Buttons are tried in the order DescribeBox gives them, so the first match wins. For a box with
// OK and Cancel, " C " becomes "c" and gives IDCANCEL, while "ca" is neither a full name nor a
// single letter and gives 0.
int ParseBoxAnswer(std::string_view line, unsigned style) {
  const std::string answer = Lower(Trim(line));
  if (answer.empty()) return 0;
  for (int id : DescribeBox(style).buttons) {
    const std::string name = Lower(ButtonText(id));
    if (answer == name || (answer.size() == 1 && answer[0] == name[0])) return id;
  }
  return 0;
}

std::string BoxButtonNames(unsigned style) {
  std::string names;
  for (int id : DescribeBox(style).buttons) {
    if (!names.empty()) names += ' ';
    names += '[';
    names += ButtonText(id);
    names += ']';
  }
  return names;
}

std::string BoxAnswerHint(unsigned style) {
  const std::vector<int> ids = DescribeBox(style).buttons;
  if (ids.size() == 1) return "(Enter for " + std::string(ButtonText(ids[0])) + ")";
  std::string hint = "(type ";
  for (size_t i = 0; i < ids.size(); ++i) {
    // The last name is joined with " or ", earlier ones with a comma: three names come out as "A,
    // B or C".
    if (i > 0) hint += i + 1 == ids.size() ? " or " : ", ";
    hint += ButtonText(ids[i]);
  }
  return hint + ", or its first letter)";
}

TerminalHost::TerminalHost(std::istream& in, std::ostream& out, int terminalFd, bool outputIsTerminal)
    : input_(in), out_(out), terminalFd_(terminalFd), outputIsTerminal_(outputIsTerminal) {}

TerminalHost::TerminalHost(int inputFd, std::ostream& out, bool outputIsTerminal)
    : input_(inputFd), out_(out), terminalFd_(inputFd), outputIsTerminal_(outputIsTerminal) {}

std::unique_ptr<TerminalHost> TerminalHost::ForStandardStreams() {
  return std::make_unique<TerminalHost>(STDIN_FILENO, std::cout, ::isatty(STDOUT_FILENO) == 1);
}

void TerminalHost::EndWorkingLine() {
  if (!workingLineOpen_) return;
  workingLineOpen_ = false;
  out_ << '\n';
}

// Both ends must be terminals: with the output sent to a file, the echo would appear on the screen
// but not in that file, so MessageBox writes the answer itself.
bool TerminalHost::AnswersEchoed() const {
  return outputIsTerminal_ && terminalFd_ >= 0 && ::isatty(terminalFd_) == 1;
}

bool TerminalHost::ReadLine(std::string* line) {
  EndWorkingLine();
  // Prompts end without a line end, so they must be flushed before the read blocks.
  out_.flush();
  return input_.ReadLine(line);
}

void TerminalHost::PrintWindowTexts(CWnd& window) {
  EndWorkingLine();
  // Forgetting the last list makes the next list line print its heading again below this window's
  // texts.
  lastList_ = nullptr;
  const std::string caption = window.GetWindowText();
  if (!caption.empty()) out_ << "== " << VisibleText(caption) << " ==\n";
  for (CWnd* control : window.Controls()) {
    const ControlState* state = control->State();
    if (state && state->kind == ControlKind::StaticText && !state->text.empty() && control->IsShown())
      out_ << VisibleText(state->text) << '\n';
  }
  out_.flush();
}

void TerminalHost::WindowChanged(CWnd& window, WindowChange change) {
  // A modeless window says what it is when it appears; a modal one when its loop starts.
  if (change == WindowChange::Shown && !window.IsModal() && window.Kind() == WindowKind::TopLevel)
    PrintWindowTexts(window);
}

void TerminalHost::ControlChanged(CWnd& control, ControlChange change, int index) {
  const ControlState* state = control.State();
  if (!state) return;
  if (change == ControlChange::ListInserted && index >= 0 && index < static_cast<int>(state->items.size())) {
    EndWorkingLine();
    PrintListHeading(control);
    out_ << VisibleText(state->items[static_cast<size_t>(index)].text) << '\n';
    out_.flush();
    return;
  }
  if (change == ControlChange::ProgressPosition || change == ControlChange::ProgressRange)
    ShowProgressSet(control, *state);
  if (change == ControlChange::ProgressStep) ShowProgressStep(control, *state);
}

// Expects a list whose State() is not null, as ControlChanged has checked.
void TerminalHost::PrintListHeading(CWnd& list) {
  const ControlState* state = list.State();
  if (state == lastList_) return;
  // Recorded before the heading is looked for, so a list without one also counts as having printed
  // in between.
  lastList_ = state;
  // The information lists are the ones drawn by their owner; each sits in its group.
  CWnd* parent = list.GetParent();
  if (!parent || !(state->style & style::kListOwnerDrawFixed)) return;
  const Rect r = list.WindowRect();
  for (CWnd* control : parent->Controls()) {
    const ControlState* group = control->State();
    if (!group || group->kind != ControlKind::GroupBox || group->text.empty()) continue;
    const Rect g = control->WindowRect();
    // Edges may touch. The first titled group box that encloses the list gives the heading.
    if (g.left <= r.left && g.top <= r.top && r.right <= g.right && r.bottom <= g.bottom) {
      out_ << "-- " << VisibleText(group->text) << " --\n";
      return;
    }
  }
}

void TerminalHost::ShowProgressSet(CWnd& control, const ControlState& state) {
  BarLine& bar = bars_[&state];
  // The next step then counts as a first one, and its elapsed time starts from zero.
  bar.stepping = false;
  const long long span = static_cast<long long>(state.rangeMax) - state.rangeMin;
  // An empty or reversed range has no tenths, and a zero span would divide by zero below.
  if (span <= 0) return;
  // With a range of 0 to 200, position 50 gives 50 * 10 / 200 = 2, printed as 20%. The 64-bit
  // arithmetic keeps the difference and the product from overflowing an int.
  const int decile = static_cast<int>((static_cast<long long>(state.position) - state.rangeMin) * 10 / span);
  // Each tenth once, again after the bar went back.
  if (decile < bar.printedDecile) bar.printedDecile = decile;
  // A jump from 20% to 70% prints only 70%. A hidden bar does not record the higher tenth, so it
  // can still be printed at a later update once the bar is visible.
  if (decile > bar.printedDecile && control.IsWindowVisible()) {
    bar.printedDecile = decile;
    EndWorkingLine();
    out_ << "  " << decile * 10 << "%\n";
    out_.flush();
  }
}

void TerminalHost::ShowProgressStep(CWnd& control, const ControlState& state) {
  // A stepped bar tells only that work goes on (it wraps at its end, as the control
  // does): no percentage, which would claim an end that has not come.
  if (!control.IsWindowVisible()) return;
  BarLine& bar = bars_[&state];
  const Clock::time_point now = Now();
  const bool first = !bar.stepping;
  if (first) {
    bar.stepping = true;
    bar.stepsSince = now;
    bar.turns = 0;
  }
  const auto every = outputIsTerminal_ ? std::chrono::milliseconds(kWorkingRedrawOnTerminal)
                                       : std::chrono::milliseconds(kWorkingLineElsewhere);
  // The first step shows at once; later ones are dropped until the interval has passed. On a
  // terminal, steps at 0, 50 and 210 ms print at 0 and 210.
  if (!first && now - bar.lastShown < every) return;
  bar.lastShown = now;
  static constexpr char kMarks[] = {'|', '/', '-', '\\'};
  // The mark turns once per line shown, not once per step.
  const char mark = kMarks[bar.turns++ % 4];
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now - bar.stepsSince).count();
  if (outputIsTerminal_) {
    // The carriage return overwrites the previous text, and the trailing blanks cover the remains
    // of a slightly longer one. With no line end written, the flag has to tell EndWorkingLine to
    // add it.
    out_ << "\r  working... " << seconds << " s " << mark << "  ";
    workingLineOpen_ = true;
  } else {
    out_ << "  working... " << seconds << " s " << mark << '\n';
  }
  out_.flush();
}

void TerminalHost::ModalLoopStarting(CWnd& dialog) {
  CWnd* edit = FindEdit(dialog);
  if (!edit) {
    PrintWindowTexts(dialog);
    return;
  }
  if (edit->State()->style & style::kEditPassword)
    AskPassword(dialog, *edit);
  else
    AskText(dialog, *edit);
}

void TerminalHost::AskPassword(CWnd& dialog, CWnd& edit) {
  PrintWindowTexts(dialog);
  // The line lives only in locked memory, wiped when it goes.
  platform::LockedBytes line(kSecretLineCapacity);
  bool read;
  {
    // The inner scope brings the echo back before OK is clicked, so whatever the click sets off
    // runs with the terminal restored.
    ScopedEchoOff quiet(terminalFd_);
    out_.flush();
    read = input_.ReadSecretLine(&line);
  }
  // The user's Enter was not echoed, so the line is ended here.
  out_ << '\n';
  out_.flush();
  // Each character is the key a PC keyboard sends for it; then OK. No input: Cancel.
  if (read) host_input::TypeText(edit, line.View());
  // Enter alone counts as input: nothing is typed and OK is clicked.
  if (CWnd* button = dialog.GetDlgItem(read ? IDOK : IDCANCEL)) host_input::Click(*button);
}

void TerminalHost::AskText(CWnd& dialog, CWnd& edit) {
  PrintWindowTexts(dialog);
  const std::string current = edit.GetWindowText();
  if (!current.empty()) out_ << "(was: " << VisibleText(current) << ")\n";
  out_ << "> ";
  std::string line;
  const bool read = ReadLine(&line);
  if (!read) out_ << '\n';
  out_.flush();
  // An empty line is passed on too; the value shown after "was:" is not kept in its place.
  if (read) host_input::SetEditText(edit, line);
  if (CWnd* button = dialog.GetDlgItem(read ? IDOK : IDCANCEL)) host_input::Click(*button);
}

int TerminalHost::MessageBox(CWnd*, std::string_view text, std::string_view caption, unsigned style) {
  EndWorkingLine();
  lastList_ = nullptr;
  out_ << "== " << VisibleText(caption) << " ==\n" << VisibleText(AlignTabbedText(text)) << '\n';
  const std::string buttons = BoxButtonNames(style);
  const std::vector<int> ids = DescribeBox(style).buttons;
  for (;;) {
    out_ << buttons << " " << BoxAnswerHint(style) << " ";
    std::string line;
    // Returning here is what ends the loop at the end of input, where asking again would only fail
    // again.
    if (!ReadLine(&line)) {
      const int answer = platform::SafeAnswer(style);
      out_ << "\n(no more input: " << ButtonText(answer) << ")\n";
      out_.flush();
      return answer;
    }
    int answer = ParseBoxAnswer(line, style);
    // A notice with one button takes Enter as that button.
    if (answer == 0 && ids.size() == 1 && Trim(line).empty()) answer = ids[0];
    // Where nothing echoes the typed line (a log, piped input), the answer is written.
    if (!AnswersEchoed()) out_ << (answer ? std::string(ButtonText(answer)) : VisibleText(line)) << '\n';
    if (answer != 0) {
      out_.flush();
      return answer;
    }
    out_ << "\"" << VisibleText(std::string(Trim(line))) << "\" is not one of the buttons.\n";
  }
}

// The line is taken as typed, blanks included, and an empty one still returns true. The filters
// are only printed, not applied to the name. At the end of input `path` is left untouched.
bool TerminalHost::FileOpenDialog(CWnd*, const FileDialogRequest& request, std::string* path) {
  EndWorkingLine();
  lastList_ = nullptr;
  out_ << "== Open ==\n";
  for (const FileFilter& filter : request.filters) out_ << VisibleText(filter.description) << '\n';
  out_ << "> ";
  std::string line;
  if (!ReadLine(&line)) {
    out_ << '\n';
    return false;
  }
  *path = line;
  return true;
}

std::unique_ptr<CDC> TerminalHost::CreateClientDC(CWnd&) { return std::make_unique<CharacterDC>(); }

}  // namespace zentrel::ui
