#include "platform/win32api/platform_version.h"

namespace zentrel::platform {

// Linux stands where the NT family does: the driver answers NT requests.
uint32_t HostPlatformId() { return VER_PLATFORM_WIN32_NT; }

}  // namespace zentrel::platform
