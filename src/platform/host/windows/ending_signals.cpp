// On Windows a console's Ctrl+C ends the program as the system does; the console's
// events are held only while the flash ROM is written (held_signals.cpp).
#include "platform/host/ending_signals.h"

namespace zentrel::platform {

void NoteEndingSignals() {}
int NotedEndingSignal() { return 0; }
int EndingSignalWakeDescriptor() { return -1; }
bool WaitForInputUnlessEnding(int) { return true; }
void EndBySignal(int) {}
const char* SignalName(int) { return "a signal"; }

}  // namespace zentrel::platform
