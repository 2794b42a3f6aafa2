#include "platform/host/held_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace zentrel::platform {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

volatile sig_atomic_t heldSignal = 0;
struct sigaction previous[kCount];
bool installed[kCount] = {};

void NoteSignal(int number) {
  if (heldSignal == 0) heldSignal = number;
  // Async-signal-safe: one write, no formatting.
  static const char kNote[] = "\nzentrel: the BIOS is being programmed; the signal is held until it is done\n";
  (void)!::write(STDERR_FILENO, kNote, sizeof kNote - 1);
}

}  // namespace

void HoldEndingSignals() {
  heldSignal = 0;
  for (int i = 0; i < kCount; ++i) {
    installed[i] = false;
    struct sigaction current {};
    if (::sigaction(kEndingSignals[i], nullptr, &current) != 0) continue;
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction noting {};
    noting.sa_handler = NoteSignal;
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = SA_RESTART;
    installed[i] = ::sigaction(kEndingSignals[i], &noting, &previous[i]) == 0;
  }
}

int ReleaseEndingSignals() {
  for (int i = 0; i < kCount; ++i) {
    if (installed[i]) ::sigaction(kEndingSignals[i], &previous[i], nullptr);
    installed[i] = false;
  }
  const int number = heldSignal;
  heldSignal = 0;
  if (number != 0) {
    std::fprintf(stderr, "zentrel: %s came while the BIOS was being programmed; the run ends now with its result\n",
                 ::sigabbrev_np(number) ? ::sigabbrev_np(number) : "a signal");
  }
  return number;
}

void FailWritesPastTheSizeLimit() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace zentrel::platform
