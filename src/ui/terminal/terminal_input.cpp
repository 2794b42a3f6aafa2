#include "ui/terminal/terminal_input.h"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <istream>

#include "platform/host/ending_signals.h"

namespace zentrel::ui {

bool TerminalInput::ReadCharacter(char* c) {
  if (in_) return static_cast<bool>(in_->get(*c));
  for (;;) {
    // A signal that ends the run ends the wait as the end of input does: the prompt
    // takes its safe answer and the run ends its own way.
    if (!platform::WaitForInputUnlessEnding(fd_)) return false;
    const ssize_t got = ::read(fd_, c, 1);
    if (got == 1) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

bool TerminalInput::ReadLine(std::string* line) {
  line->clear();
  char c = 0;
  bool any = false;
  while (ReadCharacter(&c)) {
    any = true;
    if (c == '\n') break;
    *line += c;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  // True for an empty line, and for a last one without LF.
  return any;
}

bool TerminalInput::ReadSecretLine(platform::LockedBytes* line) {
  line->Clear();
  char c = 0;
  bool any = false;
  while (ReadCharacter(&c)) {
    any = true;
    if (c == '\n') break;
    line->Append(static_cast<uint8_t>(c));
  }
  // Unlike a plain assignment, this wipe of the last character is not optimised away.
  explicit_bzero(&c, sizeof c);
  if (line->size() > 0 && line->data()[line->size() - 1] == '\r') line->RemoveLast();
  return any;
}

}  // namespace zentrel::ui
