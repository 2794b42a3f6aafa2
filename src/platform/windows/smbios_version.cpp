#include "platform/smbios_version.h"

#include "platform/machine_config.h"
#include "platform/private_profile.h"

#include <windows.h>

namespace zentrel::platform {
namespace {

bool IsRegularFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The system keeps the SMBIOS BIOS version (what WMI's SMBIOSBIOSVersion reports) in
// the registry's description of the BIOS.
bool ReadHostVersion(std::string* version) {
  char buffer[256] = {};
  DWORD size = sizeof buffer - 1;
  if (::RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\BIOS", "BIOSVersion", RRF_RT_REG_SZ,
                     nullptr, buffer, &size) != ERROR_SUCCESS) {
    return false;
  }
  *version = buffer;
  while (!version->empty() && (version->back() == ' ' || version->back() == '\t')) version->pop_back();
  return true;
}

}  // namespace

bool QueryBiosVersion(std::string* version) {
  if (!version) return false;
  const std::string ini = MachineIniPath(CurrentMachineFolder());
  if (IsRegularFile(ini)) {
    // An emulated machine answers for itself: without the key it reports no version.
    constexpr const char* kMissing = "\x01";
    char buffer[256] = {};
    GetPrivateProfileStringA("SMBIOS", "BIOS_VERSION", kMissing, buffer, sizeof buffer, ini);
    if (std::string(buffer) == kMissing) return false;
    *version = buffer;
    return true;
  }
  return ReadHostVersion(version);
}

// There is no DMI file on Windows; the registry is the source.
void SetDmiBiosVersionPathForTesting(std::optional<std::string>) {}

}  // namespace zentrel::platform
