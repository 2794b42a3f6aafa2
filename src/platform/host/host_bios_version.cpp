#include "platform/host/host_bios_version.h"

#include <fstream>
#include <optional>

#include "platform/host/smbios_version.h"

namespace zentrel::platform {
namespace {
std::optional<std::string> dmiPathOverride;
}  // namespace

// The DMI file holds one line; its line end is no part of the version.
bool ReadHostBiosVersion(std::string* version) {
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

void SetDmiBiosVersionPathForTesting(std::optional<std::string> path) { dmiPathOverride = std::move(path); }

}  // namespace zentrel::platform
