#include "platform/host/smbios_version.h"

#include "platform/files/file_stamp.h"
#include "platform/host/host_bios_version.h"
#include "platform/machine/machine_config.h"
#include "platform/profile/private_profile.h"

namespace zentrel::platform {

bool QueryBiosVersion(std::string* version) {
  if (!version) return false;
  const std::string ini = MachineIniPath(CurrentMachineFolder());
  if (StampOf(ini)) {  // a regular file: an emulated machine
    // An emulated machine answers for itself: without the key it reports no version.
    constexpr const char* kMissing = "\x01";
    char buffer[256] = {};
    GetPrivateProfileStringA("SMBIOS", "BIOS_VERSION", kMissing, buffer, sizeof buffer, ini);
    if (std::string(buffer) == kMissing) return false;
    *version = buffer;
    return true;
  }
  return ReadHostBiosVersion(version);
}

}  // namespace zentrel::platform
