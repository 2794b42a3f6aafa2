// Devices of the device table that belong to a loaded driver module, for the module
// loader (driver_module_loader.h): it makes and removes them on the module's behalf and
// removes what a module left behind.
#pragma once

#include <string>
#include <vector>

#include "platform/device/device_table.h"

namespace zentrel::platform {

struct LoadedDriver;

bool CreateOwnedDevice(const std::string& path, ZentrelIoControlFn fn, void* deviceContext, LoadedDriver* owner);
// Removes the device only when it is the owner's, and waits until no call is inside it.
void DeleteOwnedDevice(const std::string& path, LoadedDriver* owner);
std::vector<std::string> DevicesOwnedBy(LoadedDriver* owner);

}  // namespace zentrel::platform
