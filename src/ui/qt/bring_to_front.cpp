/*
 * Raises and activates a window unless the platform is headless. The first call settles that for
 * the process, so the QGuiApplication must exist by then.
 */
#include "ui/qt/bring_to_front.h"

#include <QGuiApplication>
#include <QWidget>

namespace zentrel::ui::qt {

void BringToFront(QWidget& window) {
  static const bool headless = [] {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
  }();
  if (headless) return;
  window.raise();
  window.activateWindow();
}

}  // namespace zentrel::ui::qt
