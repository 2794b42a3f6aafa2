// A system error in words with its symbolic name, "No space left on device (ENOSPC)",
// so that a message names the cause an administrator can look up whatever the locale.
#pragma once

#include <string>

namespace zentrel::platform {

std::string ErrorText(int code);

}  // namespace zentrel::platform
