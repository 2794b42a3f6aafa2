#include "platform/host/process_identity.h"

#include <windows.h>

namespace zentrel::platform {

int64_t CurrentProcessId() { return ::GetCurrentProcessId(); }

bool ProcessAlive(int64_t processId) {
  if (processId <= 0 || processId > 0xFFFFFFFF) return false;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to open
  DWORD status = 0;
  const bool alive = ::GetExitCodeProcess(process, &status) && status == STILL_ACTIVE;
  ::CloseHandle(process);
  return alive;
}

}  // namespace zentrel::platform
