#include "platform/host/ending_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace zentrel::platform {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile sig_atomic_t noted = 0;
// The pipe a noted signal writes a byte to: [0] is watched, [1] written.
int wake[2] = {-1, -1};

void Note(int number) {
  if (noted == 0) noted = number;
  // Async-signal-safe: one write to a non-blocking pipe; a full pipe is awake already.
  const int saved = errno;
  if (wake[1] >= 0) (void)!::write(wake[1], "", 1);
  errno = saved;
}

}  // namespace

void NoteEndingSignals() {
  if (wake[0] < 0 && ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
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

int EndingSignalWakeDescriptor() { return wake[0]; }

bool WaitForInputUnlessEnding(int fd) {
  sigset_t ending;
  sigemptyset(&ending);
  for (const int number : kEndingSignals) sigaddset(&ending, number);
  sigset_t previous;
  // Blocked while the note is looked at; ppoll lets them in only as it waits.
  ::pthread_sigmask(SIG_BLOCK, &ending, &previous);
  for (;;) {
    if (noted != 0) break;
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::ppoll(&wait, 1, nullptr, &previous);
    if (ready > 0 || (ready < 0 && errno != EINTR)) break;  // input, an end, or an error the read will see
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return noted == 0;
}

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
