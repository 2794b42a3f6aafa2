// A shared module that the program loads for part of its work (the window host):
// opened from a path, never unloaded, and asked for one entry point by name.
#pragma once

#include <string>

namespace zentrel::platform {

// Opens the module at `path` with every symbol bound now, so that a module built
// against another program fails here rather than mid-run. Returns the entry point
// `entryName`, or null with `error` saying why (missing file, unresolved symbol, no
// such entry point). The module stays loaded for the rest of the process: what it
// made (threads, toolkit state) outlives any wish to unload it.
void* LoadModuleEntry(const std::string& path, const char* entryName, std::string* error);

}  // namespace zentrel::platform
