// The signals that end a program from its terminal or its caller (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT), from start-up to the end of the run: noted instead of ending the
// process where it stands. A prompt then stops waiting, and the run ends its own way
// (the driver's service stopped and removed, the terminal restored, its record kept)
// before the process dies of the same signal, so that its caller sees that death and
// no exit status of the program's own. While the ROM is written the signals are held
// (held_signals.h) and the run ends with its result.
#pragma once

namespace zentrel::platform {

// From now on the four are noted (one that was being ignored stays ignored). A
// blocking read returns EINTR for one.
void NoteEndingSignals();
// The first signal noted; 0 when none came.
int NotedEndingSignal();
// A descriptor that becomes readable when an ending signal is noted, for an event loop
// that waits on descriptors of its own (a window toolkit's) and must wake for it; what
// is read from it means nothing. -1 before NoteEndingSignals, or where there is none.
int EndingSignalWakeDescriptor();
// Waits until fd has input (true) or an ending signal has come (false), with no gap in
// which a signal could slip past the wait: one that came before it ends it at once.
bool WaitForInputUnlessEnding(int fd);
// Ends the process by that signal's default action; returns only when it did not end.
void EndBySignal(int number);
// "SIGTERM".
const char* SignalName(int number);

}  // namespace zentrel::platform
