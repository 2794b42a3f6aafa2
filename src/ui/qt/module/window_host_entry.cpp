// The entry point of the window host module (zentrel-qt.so): the updater loads the
// module and calls this one C function for the Qt host. Everything of the framework
// the host calls is the updater's own, resolved when the module is loaded.
#include "ui/framework/window_host_module.h"
#include "ui/qt/qt_host.h"

extern "C" __attribute__((visibility("default"))) int ZentrelCreateWindowHost(int abiVersion, int* argc,
                                                                             char** argv,
                                                                             zentrel::ui::Host** host) {
  using zentrel::ui::WindowHostStart;
  if (abiVersion != zentrel::ui::kWindowHostAbiVersion) return static_cast<int>(WindowHostStart::OtherBuild);
  if (argc == nullptr || host == nullptr) return static_cast<int>(WindowHostStart::OtherBuild);
  std::unique_ptr<zentrel::ui::Host> made = zentrel::ui::CreateQtHost(*argc, argv);
  if (!made) return static_cast<int>(WindowHostStart::DisplayUnreachable);
  *host = made.release();
  return static_cast<int>(WindowHostStart::Started);
}
