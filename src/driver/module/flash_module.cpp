// flash.sys: the entry points of the emulated driver module. The module finds its
// machine beside itself (or in ZENTREL_MACHINE), creates its devices through the host
// table and answers their requests with the emulated driver. It reaches the loading
// process only through that table.
#include <cstdio>
#include <memory>
#include <string>

#include "driver/emulated_driver.h"
#include "platform/device/driver_abi.h"
#include "platform/machine/machine_folder.h"
#include "platform/modules/module_library.h"

namespace {

using zentrel::driver::DeviceFlavour;
using zentrel::driver::EmulatedDevice;
using zentrel::driver::EmulatedDriver;

// One module, one machine: the state of the loaded driver.
struct LoadedMachine {
  explicit LoadedMachine(const ZentrelDriverHost* host) : host(host), memory(host) {}
  const ZentrelDriverHost* host;
  zentrel::driver::HostDriverMemory memory;
  std::unique_ptr<EmulatedDriver> driver;
  EmulatedDevice ntDevice;
  EmulatedDevice legacyDevice;
  bool legacyCreated = false;
};

LoadedMachine* loaded = nullptr;

std::string ModuleFolder() {
  return zentrel::platform::FolderOfModuleContaining(reinterpret_cast<const void*>(&ZentrelDriverEntry));
}

void Unload(LoadedMachine* machine) {
  // Devices first: deleting one waits until no request is inside it, so the driver can
  // go afterwards.
  machine->host->deleteDevice(machine->host->context, zentrel::driver::kNtDeviceName);
  if (machine->legacyCreated) machine->host->deleteDevice(machine->host->context, zentrel::driver::kLegacyDeviceName);
  machine->driver.reset();
  delete machine;
}

}  // namespace

extern "C" int ZentrelDriverEntry(const ZentrelDriverHost* host) {
  if (host == nullptr || host->version != kZentrelDriverAbiVersion || host->createDevice == nullptr ||
      host->deleteDevice == nullptr || host->resolveAddress == nullptr || loaded != nullptr) {
    return 0;
  }
  const std::string folder = zentrel::platform::MachineFolder(ModuleFolder());
  auto* state = new LoadedMachine(host);
  std::string error;
  state->driver = zentrel::driver::StartEmulatedDriver(folder, state->memory, {}, &error);
  if (!state->driver) {
    std::fprintf(stderr, "flash.sys: no machine to emulate: %s\n", error.c_str());
    delete state;
    return 0;
  }
  const bool legacy = state->driver->Machine().config.platform == zentrel::platform::MachinePlatform::Windows9x;
  state->ntDevice = EmulatedDevice{state->driver.get(), DeviceFlavour::Nt};
  state->legacyDevice = EmulatedDevice{state->driver.get(), DeviceFlavour::Legacy};
  if (host->createDevice(host->context, zentrel::driver::kNtDeviceName, zentrel::driver::EmulatedDeviceIoControl,
                         &state->ntDevice) != 1) {
    state->driver.reset();
    delete state;
    return 0;
  }
  if (legacy) {
    state->legacyCreated = host->createDevice(host->context, zentrel::driver::kLegacyDeviceName,
                                              zentrel::driver::EmulatedDeviceIoControl, &state->legacyDevice) == 1;
    if (!state->legacyCreated) {
      Unload(state);
      return 0;
    }
  }
  loaded = state;
  return 1;
}

extern "C" void ZentrelDriverUnload(void) {
  if (loaded == nullptr) return;
  Unload(loaded);
  loaded = nullptr;
}
