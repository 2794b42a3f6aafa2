#include "platform/smbios_version.h"

#include <sys/stat.h>

#include <fstream>

#include "platform/machine_config.h"
#include "platform/private_profile.h"

namespace zentrel::platform {
namespace {

std::optional<std::string> dmiPathOverride;

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The DMI file holds one line; its line end is no part of the version.
bool ReadHostVersion(std::string* version) {
  const std::string path = dmiPathOverride ? *dmiPathOverride : "/sys/class/dmi/id/bios_version";
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text;
  std::getline(in, text);
  if (in.bad()) return false;
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
  *version = text;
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

void SetDmiBiosVersionPathForTesting(std::optional<std::string> path) { dmiPathOverride = std::move(path); }

}  // namespace zentrel::platform
