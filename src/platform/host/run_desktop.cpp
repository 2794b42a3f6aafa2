#include "platform/host/run_desktop.h"

#include "platform/host/environment.h"

namespace zentrel::platform {

RunDesktop DesktopOfRun() { return RunDesktop{EnvironmentValue("DISPLAY"), EnvironmentValue("WAYLAND_DISPLAY")}; }

}  // namespace zentrel::platform
