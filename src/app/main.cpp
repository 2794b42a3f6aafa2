// The updater's entry point: start-up runs on the program's arguments; the exit status
// is that of the run's ExitCode.
#include "app/command_line.h"
#include "app/startup.h"
#include "platform/named_mutex.h"

int main(int argc, char** argv) {
  zentrel::platform::NamedMutex instanceLock;  // held until the run ends
  zentrel::RunStartup(zentrel::JoinCommandLine(argc, argv), instanceLock);
  return zentrel::ExitInstance();
}
