// The emulated machine's record of what happened to it: events.log in the machine
// folder, one line per event ("program ecx=0x1 length=1048576 ah=0x0", "restart
// flags=0x6"), so that a run can be checked from outside. Both the driver and the
// updater process append to it.
#pragma once

#include <string>

namespace zentrel::platform {

// The log's path inside a machine folder (given with or without its trailing '/').
std::string MachineEventsPath(const std::string& machineFolder);

// Appends line and a line end in one write to the end of the file (created when
// missing), so that lines of two processes never interleave. A line end inside line
// becomes a blank: one event stays one line. False when the file cannot be written.
bool AppendMachineEvent(const std::string& machineFolder, const std::string& line);

}  // namespace zentrel::platform
