/*
 * Turns a restart or shutdown request into a command for the real machine or a line among the
 * emulated machine's events. HostRestartWanted picks the branch for the request and for the
 * privilege alike. ExitWindowsEx does not ask for the privilege itself; that is a separate call to
 * EnableShutdownPrivilege.
 */
#include "platform/win32api/exit_windows.h"

#include <cstdio>

#include "platform/device/device_table.h"
#include "platform/win32api/host_restart.h"
#include "platform/machine/run_machine.h"
#include "platform/host/user.h"

namespace zentrel::platform {
namespace {
HostCommandRunner overrideRunner;
}  // namespace

bool AdministratorHoldsShutdownPrivilege() {
  if (IsAdministrator()) return true;
  SetLastError(ERROR_NOT_ALL_ASSIGNED);
  return false;
}

bool EnableShutdownPrivilege() {
  return HostRestartWanted() ? EnableHostShutdownPrivilege() : AdministratorHoldsShutdownPrivilege();
}

// The real machine restarts only when the system wants it so; otherwise the emulated
// machine records the request among its events.
bool ExitWindowsEx(uint32_t flags, uint32_t reserved) {
  const bool restart = (flags & EWX_REBOOT) != 0;
  const bool shutdown = (flags & (EWX_SHUTDOWN | EWX_POWEROFF)) != 0;
  if (!restart && !shutdown) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (HostRestartWanted()) {
    // With both a restart and a shutdown bit set, the restart wins: flags 0x3 give the reboot
    // command.
    const std::vector<std::string> command = HostRestartCommand(restart);
    if (!overrideRunner) return RestartHost(command, flags, reserved);
    if (overrideRunner(command)) return true;
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  char flagsText[16];
  // Sixteen bytes are enough: "0x", at most eight hex digits and the final NUL take 11.
  std::snprintf(flagsText, sizeof flagsText, "0x%x", flags);
  const std::string line = std::string(restart ? "restart" : "shutdown") + " flags=" + flagsText;
  if (!AppendRunMachineEvent(line)) {
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  return true;
}

void SetHostCommandRunnerForTesting(HostCommandRunner runner) { overrideRunner = std::move(runner); }

}  // namespace zentrel::platform
