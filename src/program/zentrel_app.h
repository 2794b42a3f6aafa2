// The application object: the whole run happens inside InitInstance (start-up, then
// the run dispatch); ExitInstance turns the run's ExitCode into the exit status.
#pragma once

#include <string>
#include <vector>

#include "firmware/driver_service.h"
#include "program/run_dispatch.h"

namespace zentrel::ui {

class CZentrelApp {
 public:
  // arguments: the program's arguments after its own name, the long options taken out.
  explicit CZentrelApp(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

  // Always FALSE: the application runs no message loop of its own.
  int InitInstance();
  // The process exit status of ExitCode.
  int ExitInstance();

  CDriverService driverService;

 private:
  std::vector<std::string> arguments_;
};

}  // namespace zentrel::ui
