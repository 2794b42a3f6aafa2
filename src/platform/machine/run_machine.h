// The emulated machine of the running updater, as one object for the whole run: its
// folder is opened the first time the run asks about its machine and every later look
// (machine.ini for the power, the platform and the BIOS version; events.log for a
// restart) goes through that opening, never by its path again and through no link. A
// machine folder renamed away, replaced by another or by a link mid-run cannot change
// what the updater sees of its machine nor where its events go. machine.ini is read
// once, at the first look that finds it, and every later look is answered from that.
#pragma once

#include <string>

#include "platform/machine/machine_config.h"

namespace zentrel::platform {

// The machine.ini of the run's machine (CurrentMachineFolder() when first asked). False
// (and the defaults) when there is no machine folder or no readable machine.ini in it:
// the host's own facilities answer then.
bool ReadRunMachine(MachineConfig* config);
// The same text unparsed, for a key the description does not keep.
bool ReadRunMachineText(std::string* text);
// Appends an event to the run machine's events.log.
bool AppendRunMachineEvent(const std::string& line);

// The next look opens the machine folder and reads machine.ini afresh (a test that
// rewrites it between looks).
void ForgetRunMachineForTesting();

}  // namespace zentrel::platform
