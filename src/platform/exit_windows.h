// Restart and shutdown requests: our counterpart of the shutdown privilege and
// ExitWindowsEx. The emulated machine records each request (with its flags) in its
// events.log; nothing here ever restarts the real machine unless the system
// configuration names a host implementation.
#pragma once

#include <cstdint>

namespace zentrel::platform {

constexpr uint32_t EWX_SHUTDOWN = 0x1;
constexpr uint32_t EWX_REBOOT = 0x2;
constexpr uint32_t EWX_FORCE = 0x4;

// Enables the shutdown privilege: held by the administrator only. False (with the last
// error ERROR_NOT_ALL_ASSIGNED = 1300) otherwise.
bool EnableShutdownPrivilege();
// Starts a restart or shutdown; returns at once.
bool ExitWindowsEx(uint32_t flags, uint32_t reserved);

}  // namespace zentrel::platform
