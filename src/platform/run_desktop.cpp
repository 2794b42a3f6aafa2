#include "platform/run_desktop.h"

#include "platform/environment.h"

namespace zentrel::platform {

RunDesktop DesktopOfRun() { return RunDesktop{EnvironmentValue("DISPLAY"), EnvironmentValue("WAYLAND_DISPLAY")}; }

}  // namespace zentrel::platform
