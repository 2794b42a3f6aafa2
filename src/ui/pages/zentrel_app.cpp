#include "ui/pages/zentrel_app.h"

#include "app/startup.h"
#include "platform/named_mutex.h"

namespace zentrel::ui {

int CZentrelApp::InitInstance() {
  platform::NamedMutex instanceLock;  // held from start-up to the end of the run
  if (RunStartup(arguments_, instanceLock) == StartupResult::Continue) RunDispatch(driverService);
  instanceLock.Unlock();
  instanceLock.Close();
  return 0;
}

int CZentrelApp::ExitInstance() { return ::zentrel::ExitInstance(); }

}  // namespace zentrel::ui
