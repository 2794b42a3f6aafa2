#include "program/zentrel_app.h"

#include "flash/check_report.h"
#include "flash/unfinished_run.h"
#include "platform/win32api/named_mutex.h"
#include "records/run_state.h"
#include "startup/startup.h"

namespace zentrel::ui {

int CZentrelApp::InitInstance() {
  platform::NamedMutex instanceLock;  // held from start-up to the end of the run
  if (RunStartup(arguments_, instanceLock) == StartupResult::Continue) {
    // What an interrupted run of this root left is put right before this run's own work.
    TidyLeftovers();
    RunDispatch(driverService);
  }
  // A check that never reached the flash sequence still says how it would end (a
  // restore says what it would do itself).
  if (RunOptions.checkOnly && !RunOptions.restore) PrintCheckEndedEarly();
  instanceLock.Unlock();
  instanceLock.Close();
  return 0;
}

int CZentrelApp::ExitInstance() { return ::zentrel::ExitInstance(); }

}  // namespace zentrel::ui
