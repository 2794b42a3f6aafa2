// The Qt window host, for main() to install with SetHost when the run shows its
// windows on a display.
#pragma once

#include <memory>

#include "ui/framework/host.h"

namespace zentrel::ui {

// Creates the QApplication if none exists (Fusion style unless the user chose one)
// and the host that shows the framework's windows with Qt Widgets. Null when no
// display can be reached (then the terminal host serves). argc must outlive the host.
std::unique_ptr<Host> CreateQtHost(int& argc, char** argv);

}  // namespace zentrel::ui
