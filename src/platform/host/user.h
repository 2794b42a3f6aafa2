// Who runs the program: our counterpart of the Administrators-group membership test.
#pragma once

#include <optional>
#include <string>

namespace zentrel::platform {

// True when the effective user is the administrator (user id 0).
bool IsAdministrator();
// The system's own answer, which IsAdministrator gives unless a test decides.
bool HostIsAdministrator();
// The effective user's login name, or its number when the system has no name for it.
std::string UserName();
// Tests may take the administrator's rights away (or pretend them); nullopt restores.
void SetAdministratorForTesting(std::optional<bool> administrator);

}  // namespace zentrel::platform
