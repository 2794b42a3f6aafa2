// Restart and shutdown requests: our counterpart of the shutdown privilege and
// ExitWindowsEx. The emulated machine records each request (with its flags) in its
// events.log; nothing here ever restarts the real machine unless the system
// configuration names a host implementation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zentrel::platform {

constexpr uint32_t EWX_SHUTDOWN = 0x1;
constexpr uint32_t EWX_REBOOT = 0x2;
constexpr uint32_t EWX_FORCE = 0x4;
constexpr uint32_t EWX_POWEROFF = 0x8;

// Enables the shutdown privilege: held by the administrator only. False (with the last
// error ERROR_NOT_ALL_ASSIGNED = 1300) otherwise.
bool EnableShutdownPrivilege();
// Starts a restart (EWX_REBOOT) or shutdown (EWX_SHUTDOWN or EWX_POWEROFF); returns at
// once. The emulated machine appends "restart flags=0x6" or "shutdown flags=0x5" to its
// events.log; false when it has no folder to record in, and false with
// ERROR_INVALID_PARAMETER for flags that ask for neither.
//
// Only when the system root's host.ini says [HOST] HOST_RESTART=1 is the real machine
// asked instead, through systemd-logind ("systemctl reboot" / "systemctl poweroff").
bool ExitWindowsEx(uint32_t flags, uint32_t reserved);

// The host configuration file in the system root.
constexpr const char* kHostConfigName = "host.ini";

// Tests replace the command that would run on the host (its arguments, the program
// first); it returns whether the command succeeded. Null restores the real runner.
using HostCommandRunner = std::function<bool(const std::vector<std::string>& arguments)>;
void SetHostCommandRunnerForTesting(HostCommandRunner runner);

}  // namespace zentrel::platform
