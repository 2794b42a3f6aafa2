#include "platform/machine/run_machine.h"

#include <mutex>

#include "platform/files/held_folder.h"
#include "platform/machine/machine_events.h"

namespace zentrel::platform {
namespace {

std::mutex runMachineMutex;

// The folder as first opened. A run names its machine once (ZENTREL_MACHINE, or
// machine/ beside the driver); only a process that names another (a test) opens anew.
HeldFolder& HeldRunMachine() {
  static HeldFolder folder;
  static std::string openedFor;
  const std::string path = CurrentMachineFolder();
  if (folder.IsOpen() && path == openedFor) return folder;
  folder.Close();
  std::string error;
  // No machine folder yet is the host's machine; asked again next time.
  if (folder.Open(path, &error)) openedFor = path;
  return folder;
}

}  // namespace

bool ReadRunMachineText(std::string* text) {
  std::lock_guard lock(runMachineMutex);
  const HeldFolder& folder = HeldRunMachine();
  if (!folder.IsOpen()) return false;
  return folder.ReadFile(kMachineIniName, text, kMachineIniLimit) == ReadResult::Ok;
}

bool ReadRunMachine(MachineConfig* config) {
  std::string text;
  if (!ReadRunMachineText(&text)) {
    *config = MachineConfig();
    return false;
  }
  *config = ParseMachineConfig(text);
  return true;
}

bool AppendRunMachineEvent(const std::string& line) {
  std::lock_guard lock(runMachineMutex);
  return AppendMachineEvent(HeldRunMachine(), line);
}

}  // namespace zentrel::platform
