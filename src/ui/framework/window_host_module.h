// The window host lives in a module beside the updater (Qt and its libraries are
// loaded only by a run that shows windows). This is the module's one entry point,
// shared by the updater and the module, and the updater's side of loading it.
#pragma once

#include <memory>
#include <string>

#include "ui/framework/host.h"

namespace zentrel::ui {

inline constexpr char kWindowHostModuleName[] = "zentrel-qt.so";
inline constexpr char kWindowHostEntryName[] = "ZentrelCreateWindowHost";
// Raised whenever Host or the framework's records change shape: a module of another
// build refuses to serve rather than crash in the middle of a run.
inline constexpr int kWindowHostAbiVersion = 1;

// What the module's entry point answers.
enum class WindowHostStart : int {
  Started = 0,             // *host is the new host, the caller's to delete
  DisplayUnreachable = 1,  // no display server accepted the connection
  OtherBuild = 2,          // the module was built for another ABI version
};
extern "C" {
using CreateWindowHostFn = int (*)(int abiVersion, int* argc, char** argv, Host** host);
}

// Loads the module from `moduleFolder` (with its last '/') and asks it for a host.
// Null when it cannot serve; `note` then holds one line saying why, for the user.
std::unique_ptr<Host> LoadWindowHost(const std::string& moduleFolder, int& argc, char** argv,
                                     std::string* note);

}  // namespace zentrel::ui
