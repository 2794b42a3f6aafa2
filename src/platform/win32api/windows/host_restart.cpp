#include "platform/win32api/host_restart.h"

#include "platform/device/device_table.h"
#include "platform/machine/run_machine.h"

#include <windows.h>

namespace zentrel::platform {

// An emulated machine records the request; only without one does the system restart.
bool HostRestartWanted() {
  MachineConfig config;
  return !ReadRunMachine(&config);
}

bool EnableHostShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    SetLastError(::GetLastError());
    return false;
  }
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool ok = ::LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) &&
            ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  // AdjustTokenPrivileges succeeds even when it could not grant the privilege.
  const DWORD error = ::GetLastError();
  if (ok && error == ERROR_NOT_ALL_ASSIGNED) ok = false;
  ::CloseHandle(token);
  if (!ok) SetLastError(error);
  return ok;
}

std::vector<std::string> HostRestartCommand(bool restart) { return {restart ? "restart" : "shutdown"}; }

bool RestartHost(const std::vector<std::string>&, uint32_t flags, uint32_t reserved) {
  if (::ExitWindowsEx(flags, reserved)) return true;
  SetLastError(::GetLastError());
  return false;
}

}  // namespace zentrel::platform
