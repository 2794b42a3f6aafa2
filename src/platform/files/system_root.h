// The folder that holds every piece of simulated operating-system state: the
// registry store, service records and lock files.
#pragma once

#include <string>

namespace zentrel::platform {

// ZENTREL_SYSTEM_ROOT, else for the administrator's run of an installed program (its
// folder <prefix>/lib/zentrel/, or a tool in <prefix>/bin/ beside it) the machine's
// state folder /var/lib/zentrel, else $XDG_STATE_HOME/zentrel, else
// ~/.local/state/zentrel, with a trailing '/'. Looked up on every call (tests switch roots between cases) and
// created when missing; when it cannot be created the path is still returned, and the
// first file opened in it fails.
std::string SystemRoot();

// The machine's state folder of an installed program ("/var/lib/zentrel/"), whoever
// runs it; empty when ZENTREL_SYSTEM_ROOT is set or the program is not installed (a
// build folder, an update program on a stick).
std::string SharedStateFolder();

// Where an installed program reads its trusted keys: "/etc/zentrel/trusted-keys/",
// unless ZENTREL_SYSTEM_ROOT is set or the program is not installed (then the system
// root's trusted-keys/).
std::string InstalledTrustedKeysFolder();

// For an administrator's run that keeps its state in the machine's folder: the
// per-user folder of earlier runs when it still holds a history or backups (they are
// left where they are), else empty.
std::string EarlierStateFolder();

// Whether the last name of path is a symbolic link (on Windows any reparse point): the
// program's own folders are never used through one.
bool IsSymbolicLink(const std::string& path);

// mkdir -p: creates every missing folder of the path. True when it exists afterwards.
bool CreateFolders(const std::string& path);

// 0 when the effective user may create files in the system root, else the error
// (EROFS, EACCES, ENOENT when it could not be created, ELOOP when it is a symbolic link).
int SystemRootWriteError();

}  // namespace zentrel::platform
