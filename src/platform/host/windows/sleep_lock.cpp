// On Windows the system is kept awake by the thread's execution state: required from
// Take to Release (the state goes with the thread if the program dies).
#include "platform/host/sleep_lock.h"

#include <windows.h>

namespace zentrel::platform {

bool SleepLock::Take() {
  if (holder_ != -1) return true;
  if (::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) return false;
  holder_ = 0;  // held by this thread's state, not by another process
  return true;
}

void SleepLock::Release() {
  if (holder_ == -1) return;
  ::SetThreadExecutionState(ES_CONTINUOUS);
  holder_ = -1;
}

}  // namespace zentrel::platform
