#include "platform/machine/run_machine.h"

#include <mutex>

#include "platform/files/held_folder.h"
#include "platform/machine/machine_events.h"

namespace zentrel::platform {
namespace {

std::mutex runMachineMutex;
HeldFolder heldFolder;
std::string openedFor;
// machine.ini as first read through the folder: every later look is answered from it.
bool described = false;
std::string description;

// The folder as first opened. A run names its machine once (ZENTREL_MACHINE, or
// machine/ beside the driver); only a process that names another (a test) opens anew.
HeldFolder& HeldRunMachine() {
  const std::string path = CurrentMachineFolder();
  if (heldFolder.IsOpen() && path == openedFor) return heldFolder;
  heldFolder.Close();
  described = false;
  description.clear();
  std::string error;
  // No machine folder yet is the host's machine; asked again next time.
  if (heldFolder.Open(path, &error)) openedFor = path;
  return heldFolder;
}

}  // namespace

bool ReadRunMachineText(std::string* text) {
  std::lock_guard lock(runMachineMutex);
  const HeldFolder& folder = HeldRunMachine();
  if (!folder.IsOpen()) return false;
  if (!described) described = folder.ReadFile(kMachineIniName, &description, kMachineIniLimit) == ReadResult::Ok;
  if (described) *text = description;
  return described;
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

void ForgetRunMachineForTesting() {
  std::lock_guard lock(runMachineMutex);
  heldFolder.Close();
  openedFor.clear();
  described = false;
  description.clear();
}

}  // namespace zentrel::platform
