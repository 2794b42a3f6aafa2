// The folder that holds every piece of simulated operating-system state: the
// registry store, service records and lock files.
#pragma once

#include <string>

namespace zentrel::platform {

// ZENTREL_SYSTEM_ROOT, else $XDG_STATE_HOME/zentrel, else ~/.local/state/zentrel,
// with a trailing '/'. Looked up on every call (tests switch roots between cases) and
// created when missing; when it cannot be created the path is still returned, and the
// first file opened in it fails.
std::string SystemRoot();

// mkdir -p: creates every missing folder of the path. True when it exists afterwards.
bool CreateFolders(const std::string& path);

// 0 when the effective user may create files in the system root, else the error
// (EROFS, EACCES, ENOENT when it could not be created).
int SystemRootWriteError();

}  // namespace zentrel::platform
