#include "platform/host/ending_signals.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <iterator>

namespace zentrel::platform {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile sig_atomic_t noted = 0;

void Note(int number) {
  if (noted == 0) noted = number;
}

}  // namespace

void NoteEndingSignals() {
  for (const int number : kEndingSignals) {
    struct sigaction current {};
    if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction noting {};
    noting.sa_handler = Note;
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = 0;  // no SA_RESTART: a read waiting at a prompt returns
    ::sigaction(number, &noting, nullptr);
  }
}

int NotedEndingSignal() { return noted; }

void EndBySignal(int number) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(number, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(number);
}

const char* SignalName(int number) {
  static thread_local char text[16];
  const char* abbreviation = ::sigabbrev_np(number);
  if (abbreviation == nullptr) return "a signal";
  ::snprintf(text, sizeof text, "SIG%s", abbreviation);
  return text;
}

}  // namespace zentrel::platform
