#include "platform/host/host_bios_version.h"

#include "platform/host/smbios_version.h"

#include <windows.h>

namespace zentrel::platform {

// The system keeps the SMBIOS BIOS version (what WMI's SMBIOSBIOSVersion reports) in
// the registry's description of the BIOS.
bool ReadHostBiosVersion(std::string* version) {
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

// There is no DMI file on Windows; the registry is the source.
void SetDmiBiosVersionPathForTesting(std::optional<std::string>) {}

}  // namespace zentrel::platform
