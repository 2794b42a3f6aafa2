#include "platform/machine/run_machine.h"

#include <mutex>
#include <optional>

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
// ...and parsed once: the platform, power and restart looks ask some twenty times a run.
std::optional<MachineConfig> parsed;

// The folder as first opened. A run names its machine once (ZENTREL_MACHINE, or
// machine/ beside the driver); only a process that names another (a test) opens anew.
HeldFolder& HeldRunMachine() {
  const std::string path = CurrentMachineFolder();
  if (heldFolder.IsOpen() && path == openedFor) return heldFolder;
  heldFolder.Close();
  described = false;
  description.clear();
  parsed.reset();
  std::string error;
  // No machine folder yet is the host's machine; asked again next time.
  if (heldFolder.Open(path, &error)) openedFor = path;
  return heldFolder;
}

// Whether machine.ini was read through the held folder (read now if not yet); with
// runMachineMutex held.
bool Described() {
  const HeldFolder& folder = HeldRunMachine();
  if (!folder.IsOpen()) return false;
  if (!described) described = folder.ReadFile(kMachineIniName, &description, kMachineIniLimit) == ReadResult::Ok;
  return described;
}

}  // namespace

bool ReadRunMachineText(std::string* text) {
  std::lock_guard lock(runMachineMutex);
  if (!Described()) return false;
  *text = description;
  return true;
}

bool ReadRunMachine(MachineConfig* config) {
  std::lock_guard lock(runMachineMutex);
  if (!Described()) {
    *config = MachineConfig();
    return false;
  }
  if (!parsed) parsed = ParseMachineConfig(description);
  *config = *parsed;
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
  parsed.reset();
}

}  // namespace zentrel::platform
