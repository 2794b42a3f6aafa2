// Raises and activates a window where the platform can (offscreen and minimal
// platforms cannot, and say so each time they are asked).
#pragma once

class QWidget;

namespace zentrel::ui::qt {

void BringToFront(QWidget& window);

}  // namespace zentrel::ui::qt
