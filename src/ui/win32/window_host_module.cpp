// The Windows side of LoadWindowHost: the Win32 host is linked into the updater (the
// system's windows need no toolkit beside it), so nothing is loaded; the host is made
// here, or refused when the system makes no window for the program.
#include "ui/framework/window_host_module.h"

#include "ui/win32/win32_host.h"

namespace zentrel::ui {

std::unique_ptr<Host> LoadWindowHost(const std::string& moduleFolder, int& argc, char** argv, std::string* note) {
  (void)moduleFolder;
  (void)argc;
  (void)argv;
  std::string why;
  std::unique_ptr<win32::Win32Host> host = win32::Win32Host::Start(&why);
  if (!host && note) *note = "the windows could not be shown (" + why + ")";
  return host;
}

}  // namespace zentrel::ui
