#include "ui/terminal/terminal_mode_guard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iterator>

namespace zentrel::ui {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the handler needs, set before it is installed: plain data, read in a handler.
termios savedAttributes{};
std::atomic<int> guardedFd{-1};
struct sigaction previousActions[sizeof kEndingSignals / sizeof kEndingSignals[0]];

// Async-signal-safe: tcsetattr is, and nothing else is called.
void RestoreTerminal() {
  const int fd = guardedFd.exchange(-1);
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &savedAttributes);
}

void OnEndingSignal(int signal) {
  RestoreTerminal();
  // A handler the run had for it notes the signal and the run ends its own way.
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    const struct sigaction& previous = previousActions[i];
    if (kEndingSignals[i] != signal || (previous.sa_flags & SA_SIGINFO) != 0) continue;
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal);
      return;
    }
  }
  // Else the signal's default action, so that the parent sees how the run ended.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  ::raise(signal);
}

void RestoreAtExit() { RestoreTerminal(); }

}  // namespace

ScopedEchoOff::ScopedEchoOff(int fd) {
  if (fd < 0 || !::isatty(fd) || guardedFd.load() >= 0) return;
  termios attributes{};
  if (::tcgetattr(fd, &attributes) != 0) return;
  savedAttributes = attributes;
  guardedFd.store(fd);
  static const bool atExitSet = std::atexit(RestoreAtExit) == 0;
  (void)atExitSet;
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(kEndingSignals[i], &action, &previousActions[i]);
    // A signal its starter told us to ignore stays ignored.
    if (previousActions[i].sa_handler == SIG_IGN) ::sigaction(kEndingSignals[i], &previousActions[i], nullptr);
  }
  attributes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  active_ = ::tcsetattr(fd, TCSANOW, &attributes) == 0;
  if (!active_) {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &previousActions[i], nullptr);
    guardedFd.store(-1);
  }
}

ScopedEchoOff::~ScopedEchoOff() {
  if (!active_) return;
  RestoreTerminal();
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &previousActions[i], nullptr);
}

}  // namespace zentrel::ui
