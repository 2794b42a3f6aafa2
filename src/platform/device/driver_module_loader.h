// Loading a driver module (flash.sys as a shared object) into the process: its entry
// point creates its devices in the device table. The Linux build's alone; on Windows
// the system loads the kernel driver.
#pragma once

#include <string>

namespace zentrel::platform {

// A driver module loaded into the process: its entry point has run and created its
// devices. Null with a reason in *error when the module cannot be opened, lacks an
// entry point or its entry fails. Unloading calls its unload entry, removes the devices
// and lent buffers it left behind and closes it.
struct LoadedDriver;
LoadedDriver* LoadDriverModule(const std::string& path, std::string* error);
void UnloadDriverModule(LoadedDriver* driver);

}  // namespace zentrel::platform
