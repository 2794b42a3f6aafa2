// Where the emulated machine lives: ZENTREL_MACHINE, else machine/ beside the driver
// module (the program directory).
#pragma once

#include <string>

namespace zentrel::platform {

// The machine folder with a trailing '/'. driverDir is the folder of flash.sys.
std::string MachineFolder(const std::string& driverDir);

}  // namespace zentrel::platform
