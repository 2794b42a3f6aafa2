#include "platform/device/driver_module_loader.h"

#include <mutex>
#include <set>

#include "platform/device/driver_abi.h"
#include "platform/device/driver_address.h"
#include "platform/device/owned_devices.h"
#include "platform/modules/module_library.h"

namespace zentrel::platform {

struct LoadedDriver {
  void* library = nullptr;
  void (*unload)() = nullptr;
  ZentrelDriverHost host{};
  std::mutex lentMutex;
  std::set<void*> lent;  // buffers the driver lent and has not withdrawn
};

namespace {

// The host table handed to a module: every callback names its driver through context.
int HostCreateDevice(void* context, const char* name, ZentrelIoControlFn fn, void* deviceContext) {
  if (name == nullptr) return 0;
  return CreateOwnedDevice(name, fn, deviceContext, static_cast<LoadedDriver*>(context)) ? 1 : 0;
}

void HostDeleteDevice(void* context, const char* name) {
  if (name != nullptr) DeleteOwnedDevice(name, static_cast<LoadedDriver*>(context));
}

void* HostResolveAddress(void*, uint32_t address, uint32_t length) { return ResolveDriverAddress(address, length); }

uint32_t HostLendBuffer(void* context, void* base, uint32_t length) {
  auto* driver = static_cast<LoadedDriver*>(context);
  const uint32_t address = RegisterDriverBuffer(base, length);
  if (address != 0) {
    std::lock_guard lock(driver->lentMutex);
    driver->lent.insert(base);
  }
  return address;
}

void HostWithdrawBuffer(void* context, void* base) {
  auto* driver = static_cast<LoadedDriver*>(context);
  {
    std::lock_guard lock(driver->lentMutex);
    if (driver->lent.erase(base) == 0) return;  // not one of its own
  }
  UnregisterDriverBuffer(base);
}

// Everything a driver left behind: its devices and the buffers it lent.
void RemoveLeftovers(LoadedDriver* driver) {
  for (const std::string& name : DevicesOwnedBy(driver)) DeleteOwnedDevice(name, driver);
  std::set<void*> lent;
  {
    std::lock_guard lock(driver->lentMutex);
    lent.swap(driver->lent);
  }
  for (void* base : lent) UnregisterDriverBuffer(base);
}

}  // namespace

LoadedDriver* LoadDriverModule(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& reason) -> LoadedDriver* {
    if (error) *error = reason;
    return nullptr;
  };
  std::string reason;
  void* library = OpenModuleLibrary(path, &reason);
  if (library == nullptr) return fail(reason);
  auto entry = reinterpret_cast<int (*)(const ZentrelDriverHost*)>(ModuleLibrarySymbol(library, "ZentrelDriverEntry"));
  auto unload = reinterpret_cast<void (*)()>(ModuleLibrarySymbol(library, "ZentrelDriverUnload"));
  if (entry == nullptr || unload == nullptr) {
    CloseModuleLibrary(library);
    return fail(path + ": not a driver module (ZentrelDriverEntry or ZentrelDriverUnload missing)");
  }

  auto* driver = new LoadedDriver;
  driver->library = library;
  driver->unload = unload;
  driver->host.version = kZentrelDriverAbiVersion;
  driver->host.context = driver;
  driver->host.createDevice = HostCreateDevice;
  driver->host.deleteDevice = HostDeleteDevice;
  driver->host.resolveAddress = HostResolveAddress;
  driver->host.lendBuffer = HostLendBuffer;
  driver->host.withdrawBuffer = HostWithdrawBuffer;
  if (entry(&driver->host) != 1) {
    RemoveLeftovers(driver);
    CloseModuleLibrary(library);
    delete driver;
    return fail(path + ": the driver's entry point failed");
  }
  return driver;
}

void UnloadDriverModule(LoadedDriver* driver) {
  if (driver == nullptr) return;
  driver->unload();
  RemoveLeftovers(driver);
  CloseModuleLibrary(driver->library);
  delete driver;
}

}  // namespace zentrel::platform
