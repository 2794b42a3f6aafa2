#include "platform/host/run_desktop.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace zentrel::platform {

RunDesktop DesktopOfRun() {
  // The interactive window station is the one with a desktop the user sees; a service's
  // has none to show windows on.
  char name[64] = {};
  HWINSTA station = ::GetProcessWindowStation();
  if (!station || !::GetUserObjectInformationA(station, UOI_NAME, name, sizeof name, nullptr) ||
      lstrcmpiA(name, "WinSta0") != 0)
    return RunDesktop{};
  return RunDesktop{"the Windows desktop", nullptr};
}

}  // namespace zentrel::platform
