// The BIOS version the system itself reports, under QueryBiosVersion (smbios_version.h)
// when no emulated machine answers.
#pragma once

#include <string>

namespace zentrel::platform {

bool ReadHostBiosVersion(std::string* version);

}  // namespace zentrel::platform
