// Typing without echo on a Linux terminal: the terminal's ECHO flag, put back as it was.
#include <termios.h>
#include <unistd.h>

#include "ui/terminal/terminal_host.h"

namespace zentrel::ui {

ScopedEchoOff::ScopedEchoOff(int fd) : fd_(fd) {
  if (fd_ < 0 || !::isatty(fd_)) return;
  termios attributes{};
  if (::tcgetattr(fd_, &attributes) != 0) return;
  savedFlags_ = attributes.c_lflag;
  attributes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  active_ = ::tcsetattr(fd_, TCSANOW, &attributes) == 0;
}

ScopedEchoOff::~ScopedEchoOff() {
  if (!active_) return;
  termios attributes{};
  if (::tcgetattr(fd_, &attributes) != 0) return;
  attributes.c_lflag = static_cast<tcflag_t>(savedFlags_);
  ::tcsetattr(fd_, TCSANOW, &attributes);
}

}  // namespace zentrel::ui
