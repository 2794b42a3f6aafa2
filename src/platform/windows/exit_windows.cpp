/*
 * Answers requests to restart or shut down the machine. Both calls first ask whether a machine
 * configuration loads for the current machine folder. If so, the privilege follows IsAdministrator
 * and the request becomes a line in the machine's event log; if not, the process token and the
 * system's own call are used.
 */
#include "platform/exit_windows.h"

#include <cstdio>

#include "platform/device_table.h"
#include "platform/machine_config.h"
#include "platform/machine_events.h"
#include "platform/user.h"

#include <windows.h>

namespace zentrel::platform {
namespace {

HostCommandRunner overrideRunner;

// An emulated machine records the request; only without one does the system restart.
bool EmulatedMachine() {
  MachineConfig config;
  return LoadMachineConfig(CurrentMachineFolder(), &config);
}

}  // namespace

bool EnableShutdownPrivilege() {
  if (EmulatedMachine()) {
    if (IsAdministrator()) return true;
    SetLastError(ERROR_NOT_ALL_ASSIGNED);
    return false;
  }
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
  // CloseHandle may change the last error, so the code saved before it is the one reported.
  if (!ok) SetLastError(error);
  return ok;
}

bool ExitWindowsEx(uint32_t flags, uint32_t reserved) {
  // EWX_LOGOFF is 0, so a plain log-off request sets neither of these and is refused below.
  const bool restart = (flags & EWX_REBOOT) != 0;
  const bool shutdown = (flags & (EWX_SHUTDOWN | EWX_POWEROFF)) != 0;
  if (!restart && !shutdown) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!EmulatedMachine()) {
    // The test runner stands in only here, so an emulated machine does not call it.
    if (overrideRunner) return overrideRunner({restart ? "restart" : "shutdown"});
    if (::ExitWindowsEx(flags, reserved)) return true;
    SetLastError(::GetLastError());
    return false;
  }
  char flagsText[16];
  std::snprintf(flagsText, sizeof flagsText, "0x%x", flags);
  // Restart wins when both are asked for: EWX_REBOOT | EWX_SHUTDOWN is 2 | 1, logged as "restart
  // flags=0x3".
  const std::string line = std::string(restart ? "restart" : "shutdown") + " flags=" + flagsText;
  if (!AppendMachineEvent(CurrentMachineFolder(), line)) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  return true;
}

// A test takes the system's restart out of the way, as on Linux.
void SetHostCommandRunnerForTesting(HostCommandRunner runner) { overrideRunner = std::move(runner); }

}  // namespace zentrel::platform
