// The desktop's counterpart of the machine-wide Run value: a system-wide XDG autostart
// entry (/etc/xdg/autostart/zentrel.desktop) that starts the program at every user's
// log-in. Where ZENTREL_SYSTEM_ROOT holds the simulated system, the entry is its
// xdg/autostart/ folder's instead. On Windows the Run value itself starts the program.
#pragma once

#include <string>
#include <vector>

namespace zentrel::platform {

// The entry's path.
std::string AutostartEntryPath();

// Writes the entry (replacing an earlier one) so that it runs program with arguments;
// false when the entry cannot be written (no rights to the folder, among others).
bool WriteAutostartEntry(const std::string& program, const std::vector<std::string>& arguments);
// Removes it; true when it is gone afterwards.
bool RemoveAutostartEntry();

// One argument quoted for an Exec line of a desktop entry, as the desktop entry format
// wants: in double quotes where it holds a blank or a reserved character, with '"',
// '`', '$' and '\' escaped, and every '%' doubled.
std::string DesktopExecArgument(const std::string& argument);

}  // namespace zentrel::platform
