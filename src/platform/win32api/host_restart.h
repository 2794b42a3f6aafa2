// The system's steps under ExitWindowsEx and EnableShutdownPrivilege (exit_windows.h):
// whether the real machine is to restart, and how.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentrel::platform {

// Linux: only when the system configuration (host.ini) names it; Windows: whenever no
// emulated machine records the request.
bool HostRestartWanted();
// The privilege for the real restart; false with the last error set.
bool EnableHostShutdownPrivilege();
// What a test's command runner (SetHostCommandRunnerForTesting) is handed instead.
std::vector<std::string> HostRestartCommand(bool restart);
// Restarts or powers off the real machine; false with the last error set.
bool RestartHost(const std::vector<std::string>& command, uint32_t flags, uint32_t reserved);

// The emulated machine's rule, which Linux keeps for the real one too: the
// administrator holds the privilege, nobody else (ERROR_NOT_ALL_ASSIGNED).
bool AdministratorHoldsShutdownPrivilege();

}  // namespace zentrel::platform
