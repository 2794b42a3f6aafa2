// The updater's entry point: the host that shows the windows is chosen and
// installed, the application runs, and its ExitInstance is the exit status.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/environment.h"
#include "platform/host/ending_signals.h"
#include "platform/host/held_signals.h"
#include "platform/host/run_desktop.h"
#include "platform/modules/module_path.h"
#include "program/zentrel_app.h"
#include "records/run_state.h"
#include "startup/command_line.h"
#include "startup/long_options.h"
#include "ui/framework/host.h"
#include "ui/framework/window_host_module.h"
#include "ui/terminal/terminal_host.h"

namespace {

// Whether the arguments ask for a silent run, as start-up's parser will read them;
// the run state goes back to its program-load state for start-up to fill.
bool AsksForSilentRun(const std::vector<std::string>& arguments) {
  zentrel::ParseCommandLine(arguments);
  const bool silent = zentrel::RunOptions.silent != 0;
  zentrel::ResetRunState();
  return silent;
}

// ZENTREL_UI=qt|terminal decides; without it the terminal for a silent run or a check, else the
// window host when a display is there (on Windows the desktop). On Linux that is Qt, the
// window module beside the program; on Windows the Win32 host linked in. When it cannot
// serve (a missing module, a display that refuses), the run goes on on the terminal.
std::unique_ptr<zentrel::ui::Host> MakeHost(int& argc, char** argv, const std::vector<std::string>& arguments,
                                            bool checkOnly) {
  using zentrel::platform::EnvironmentValue;
  const zentrel::platform::RunDesktop desktop = zentrel::platform::DesktopOfRun();
  const zentrel::ui::HostKind kind =
      zentrel::ui::ChooseHostKind(EnvironmentValue("ZENTREL_UI"), desktop.display, desktop.waylandDisplay,
                                  checkOnly || AsksForSilentRun(arguments));
  if (kind == zentrel::ui::HostKind::Qt) {
    std::string note;
    if (std::unique_ptr<zentrel::ui::Host> qt =
            zentrel::ui::LoadWindowHost(zentrel::platform::ModuleFolder(), argc, argv, &note)) {
      return qt;
    }
    std::fprintf(stderr, "zentrel: %s; going on on the terminal\n", note.c_str());
  }
  return zentrel::ui::TerminalHost::ForStandardStreams();
}

// The program's own name for its messages: the updater may be renamed (an update program).
std::string ProgramName() {
  const std::string module = zentrel::platform::ModuleFileName();
  return zentrel::platform::ProgramNameOf(module.substr(zentrel::platform::ModuleFolder().size()));
}

}  // namespace

int main(int argc, char** argv) {
  zentrel::platform::FailWritesPastTheSizeLimit();
  // Taken before a toolkit removes the arguments it knows. A long option that ends
  // the program (--help, --version, a usage error) does so before any host or state is touched.
  const zentrel::LongOptionOutcome longOptions = zentrel::TakeLongOptions(
      zentrel::ArgumentsOf(argc, argv), zentrel::UpdaterLongOptions(), stdout, stderr, ProgramName());
  if (longOptions.exitStatus) return *longOptions.exitStatus;
  const bool checkOnly = longOptions.Took("--check");
  // The JSON report is the check's; an update has no report to print.
  if (longOptions.Took("--json") && !checkOnly) {
    std::fputs("zentrel: --json goes with --check\nTry 'zentrel --help' for more information.\n", stderr);
    return 2;
  }
  // A signal ends the run through its normal end, and then the process, whatever shows
  // it: a prompt stops waiting, a window's event loop wakes for it and its open boxes and
  // dialogs end as cancelled (outside the write, which holds it).
  zentrel::platform::NoteEndingSignals();
  const std::unique_ptr<zentrel::ui::Host> host = MakeHost(argc, argv, longOptions.rest, checkOnly);
  // Set after the host is chosen: choosing it puts the run state back to its start.
  zentrel::RunOptions.checkOnly = checkOnly ? 1 : 0;
  zentrel::RunOptions.checkJson = longOptions.Took("--json") ? 1 : 0;
  zentrel::RunOptions.restoreAnyway = longOptions.Took("--restore-anyway") ? 1 : 0;
  zentrel::RunOptions.restore = longOptions.Took("--restore") || longOptions.Took("--restore-anyway") ? 1 : 0;
  zentrel::RunOptions.restoreFile = longOptions.ValueOf("--restore").value_or("");
  zentrel::RunOptions.quiet = longOptions.Took("--quiet") ? 1 : 0;
  zentrel::ui::SetHost(host.get());
  int status = 0;
  {
    zentrel::ui::CZentrelApp app(longOptions.rest);
    app.InitInstance();
    status = app.ExitInstance();
  }
  zentrel::ui::SetHost(nullptr);
  if (const int signal = zentrel::platform::NotedEndingSignal()) zentrel::platform::EndBySignal(signal);
  return status;
}
