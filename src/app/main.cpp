// The updater's entry point: the host that shows the windows is chosen and
// installed, the application runs, and its ExitInstance is the exit status.
#include <cstdio>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/long_options.h"
#include "platform/environment.h"
#include "ui/framework/host.h"
#include "ui/pages/zentrel_app.h"
#include "ui/terminal/terminal_host.h"
#ifdef ZENTREL_HAVE_QT
#include "ui/qt/qt_host.h"
#endif

namespace {

// ZENTREL_UI=qt|terminal decides; without it Qt when a display is there and Qt is
// built in, else the terminal. A display that cannot be reached leaves the terminal.
std::unique_ptr<zentrel::ui::Host> MakeHost(int& argc, char** argv) {
#ifdef ZENTREL_HAVE_QT
  constexpr bool kQtBuilt = true;
#else
  constexpr bool kQtBuilt = false;
#endif
  const zentrel::ui::HostKind kind = zentrel::ui::ChooseHostKind(
      zentrel::platform::EnvironmentValue("ZENTREL_UI"), zentrel::platform::EnvironmentValue("DISPLAY"),
      zentrel::platform::EnvironmentValue("WAYLAND_DISPLAY"), kQtBuilt);
#ifdef ZENTREL_HAVE_QT
  if (kind == zentrel::ui::HostKind::Qt) {
    if (std::unique_ptr<zentrel::ui::Host> qt = zentrel::ui::CreateQtHost(argc, argv)) return qt;
  }
#else
  (void)kind;
  (void)argc;
  (void)argv;
#endif
  return zentrel::ui::TerminalHost::ForStandardStreams();
}

}  // namespace

int main(int argc, char** argv) {
  // Taken before a toolkit removes the arguments it knows. A long option that ends
  // the program (--help, --version) does so before any host or state is touched.
  const zentrel::LongOptionOutcome longOptions =
      zentrel::TakeLongOptions(zentrel::ArgumentsOf(argc, argv), zentrel::UpdaterLongOptions(), stdout);
  if (longOptions.exitStatus) return *longOptions.exitStatus;
  const std::unique_ptr<zentrel::ui::Host> host = MakeHost(argc, argv);
  zentrel::ui::SetHost(host.get());
  int status = 0;
  {
    zentrel::ui::CZentrelApp app(longOptions.rest);
    app.InitInstance();
    status = app.ExitInstance();
  }
  zentrel::ui::SetHost(nullptr);
  return status;
}
