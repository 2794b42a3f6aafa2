#include "platform/host/autostart_entry.h"

// Windows starts the program from the Run value itself: there is no entry to keep.
namespace zentrel::platform {

std::string AutostartEntryPath() { return {}; }
bool WriteAutostartEntry(const std::string&, const std::vector<std::string>&) { return true; }
bool RemoveAutostartEntry() { return true; }
std::string DesktopExecArgument(const std::string& argument) { return argument; }

}  // namespace zentrel::platform
