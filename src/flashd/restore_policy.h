// The service's policy for a restore request, which writes a backup back over the
// chip: it takes only bytes that are one of the backups in its own state folder (their
// SHA-256 is the one a backup's digest file names), so that a restore is no way around
// the programming policy.
#pragma once

#include <cstdint>
#include <string>

#include "platform/device/flash_codec.h"

namespace zentrel::flashd {

// 0 when the request (an IOCTL_FLASH_RESTORE_ROM record and its buffers) writes back a
// backup of the service's, named in *backup with its digest in *sha256; else the
// device call's error number, with *reason.
uint32_t CheckRestore(const flash_codec::Request& request, std::string* backup, std::string* sha256,
                      std::string* reason);

}  // namespace zentrel::flashd
