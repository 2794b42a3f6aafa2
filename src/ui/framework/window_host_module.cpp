#include "ui/framework/window_host_module.h"

#include "platform/host/environment.h"
#include "platform/modules/loadable_module.h"

namespace zentrel::ui {
namespace {

// "DISPLAY=:1", "WAYLAND_DISPLAY=wayland-0" or both, as the run found them.
std::string DisplayNames() {
  std::string names;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = platform::EnvironmentValue(name);
    // A variable set to an empty string counts as unset, so DISPLAY="" alone still yields "none
    // set".
    if (value == nullptr || *value == '\0') continue;
    if (!names.empty()) names += ", ";
    names += std::string(name) + "=" + value;
  }
  return names.empty() ? "none set" : names;
}

}  // namespace

std::unique_ptr<Host> LoadWindowHost(const std::string& moduleFolder, int& argc, char** argv,
                                     std::string* note) {
  auto refuse = [&](const std::string& why) -> std::unique_ptr<Host> {
    if (note) *note = why;
    return nullptr;
  };
  const std::string path = moduleFolder + kWindowHostModuleName;
  std::string error;
  // The cast is unchecked, and the version is compared only inside the call, so the entry point's
  // signature must stay the same across ABI versions.
  auto create = reinterpret_cast<CreateWindowHostFn>(platform::LoadModuleEntry(path, kWindowHostEntryName, &error));
  if (create == nullptr) return refuse("the window module could not be loaded (" + error + ")");
  Host* host = nullptr;
  switch (static_cast<WindowHostStart>(create(kWindowHostAbiVersion, &argc, argv, &host))) {
    case WindowHostStart::Started:
      if (host != nullptr) return std::unique_ptr<Host>(host);
      return refuse("the window module " + path + " made no host");
    case WindowHostStart::DisplayUnreachable:
      return refuse("the display could not be reached (" + DisplayNames() + ")");
    case WindowHostStart::OtherBuild:
      return refuse("the window module " + path + " belongs to another build");
  }
  // Reached when the integer matches no enumerator, for example 3.
  return refuse("the window module " + path + " gave an unknown answer");
}

}  // namespace zentrel::ui
