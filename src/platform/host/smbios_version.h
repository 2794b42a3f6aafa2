// The SMBIOS BIOS version of the machine, as the system's management service would
// report it: the emulated machine's machine.ini ([SMBIOS] BIOS_VERSION) when there is
// an emulated machine, else the host's /sys/class/dmi/id/bios_version.
#pragma once

#include <optional>
#include <string>

namespace zentrel::platform {

// True and the version text when the machine reports one; false leaves *version alone.
bool QueryBiosVersion(std::string* version);

// Tests may point the host's DMI file elsewhere; nullopt restores the real one.
void SetDmiBiosVersionPathForTesting(std::optional<std::string> path);

}  // namespace zentrel::platform
