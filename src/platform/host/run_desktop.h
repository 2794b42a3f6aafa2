// Where a run's windows would show, for the choice of its host: on Linux the X display
// and the Wayland socket the environment names (null when unset); on Windows the
// interactive desktop, which every run has unless it runs as a service.
#pragma once

namespace zentrel::platform {

struct RunDesktop {
  const char* display = nullptr;
  const char* waylandDisplay = nullptr;
};
RunDesktop DesktopOfRun();

}  // namespace zentrel::platform
