// On Windows the console's Ctrl+C, Ctrl+Break and close events are what end a program
// from its console: held while the flash ROM is being written, noted, and acted on
// once the write is over.
#include "platform/host/held_signals.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include <windows.h>

namespace zentrel::platform {
namespace {

std::atomic<DWORD> firstEvent{0};
std::atomic<bool> anyEvent{false};

BOOL WINAPI NoteEvent(DWORD event) {
  bool expected = false;
  if (anyEvent.compare_exchange_strong(expected, true)) firstEvent = event;
  return TRUE;  // handled: the write goes on
}

}  // namespace

void HoldEndingSignals() {
  anyEvent = false;
  firstEvent = 0;
  ::SetConsoleCtrlHandler(NoteEvent, TRUE);
}

// The C runtime's signal for the console event that came (0: none).
int ReleaseEndingSignals() {
  ::SetConsoleCtrlHandler(NoteEvent, FALSE);
  if (!anyEvent) return 0;
  std::fprintf(stderr, "zentrel: a console interrupt came while the flash ROM was being written; it ends the run now\n");
  const DWORD event = firstEvent;
  return event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM;
}

// The system has no file size limit that signals.
void FailWritesPastTheSizeLimit() {}

}  // namespace zentrel::platform
