#include "platform/win32api/platform_version.h"

#include <windows.h>

namespace zentrel::platform {

uint32_t HostPlatformId() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const bool known = ::GetVersionExA(&info) != FALSE;
#pragma GCC diagnostic pop
  return known ? info.dwPlatformId : VER_PLATFORM_WIN32_NT;
}

}  // namespace zentrel::platform
