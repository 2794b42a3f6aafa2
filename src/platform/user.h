// Who runs the program: our counterpart of the Administrators-group membership test.
#pragma once

#include <optional>

namespace zentrel::platform {

// True when the effective user is the administrator (user id 0).
bool IsAdministrator();
// Tests may take the administrator's rights away (or pretend them); nullopt restores.
void SetAdministratorForTesting(std::optional<bool> administrator);

}  // namespace zentrel::platform
