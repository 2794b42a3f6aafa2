// The application object: the whole run happens inside InitInstance (start-up, then
// the run dispatch); ExitInstance turns the run's ExitCode into the exit status.
#pragma once

#include <string>

#include "firmware/driver_service.h"
#include "ui/pages/run_dispatch.h"

namespace zentrel::ui {

class CZentrelApp {
 public:
  // commandLine: the text after the program's own name.
  explicit CZentrelApp(std::string commandLine) : commandLine_(std::move(commandLine)) {}

  // Always FALSE: the application runs no message loop of its own.
  int InitInstance();
  // The process exit status of ExitCode.
  int ExitInstance();

  CDriverService driverService;

 private:
  std::string commandLine_;
};

}  // namespace zentrel::ui
