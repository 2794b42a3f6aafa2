#include "ui/qt/qt_host.h"

#include <QApplication>
#include <QStyleFactory>

#include "ui/framework/resources.h"
#include "ui/qt/display_probe.h"
#include "ui/qt/platform_start_probe.h"
#include "ui/qt/framework_images.h"
#include "ui/qt/qt_window_host.h"

namespace zentrel::ui {

namespace {

// The platform Qt would choose starts; where it does not and no platform was asked for,
// the desktop's X server (a Wayland desktop's X server, without Qt's Wayland plugin).
bool StartsOnSomePlatform() {
  if (qt::PlatformStarts()) return true;
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qt::X11DisplayAnswers()) return false;
  qputenv("QT_QPA_PLATFORM", "xcb");
  if (qt::PlatformStarts()) return true;
  qunsetenv("QT_QPA_PLATFORM");
  return false;
}

}  // namespace

std::unique_ptr<Host> CreateQtHost(int& argc, char** argv) {
  std::unique_ptr<QApplication> application;
  if (!QCoreApplication::instance()) {
    const qt::HeldX11Connection held;  // until Qt has its own connection
    if (!qt::DisplayReachable() || !StartsOnSomePlatform()) return nullptr;
    application = std::make_unique<QApplication>(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_STYLE_OVERRIDE")) QApplication::setStyle(QStringLiteral("Fusion"));
  } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    return nullptr;  // a program without widgets
  }
  QApplication::setApplicationName(QStringLiteral("Zentrel"));
  QApplication::setWindowIcon(qt::IconOf(kProgramIconId));
  // The framework decides when the run ends, not the last window closing.
  QApplication::setQuitOnLastWindowClosed(false);
  return std::make_unique<qt::QtHost>(std::move(application));
}

}  // namespace zentrel::ui
