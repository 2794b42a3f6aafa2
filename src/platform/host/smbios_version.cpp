#include "platform/host/smbios_version.h"

#include <algorithm>

#include "platform/host/host_bios_version.h"
#include "platform/machine/run_machine.h"
#include "platform/profile/private_profile.h"
#include "platform/text/text_encoding.h"

namespace zentrel::platform {
namespace {
constexpr size_t kBiosVersionLength = 255;
}  // namespace

bool QueryBiosVersion(std::string* version) {
  if (!version) return false;
  if (std::string ini; ReadRunMachineText(&ini)) {
    // An emulated machine answers for itself: without the key it reports no version.
    const DecodedText decoded = DecodeText(ini);
    const std::optional<std::string_view> value = FindProfileValue(decoded.text, "SMBIOS", "BIOS_VERSION");
    if (!value) return false;
    // As a profile read into a 256-byte buffer gives it: up to a NUL, 255 bytes at most.
    *version = std::string(value->substr(0, std::min(value->find('\0'), kBiosVersionLength)));
    return true;
  }
  return ReadHostBiosVersion(version);
}

}  // namespace zentrel::platform
