// A masked edit whose keys go to the framework as a PC keyboard sends them (set-1
// scan code, virtual key, character), so the page's edit records what the firmware
// compares; the text shown is the framework's, one mask character per character.
// Tab, Return and Escape stay with the dialog, as the dialog manager takes them
// before the control sees them.
#pragma once

#include "ui/qt/control_widgets.h"

namespace zentrel::ui::qt {

class PasswordLineEdit : public EditWidget {
 public:
  PasswordLineEdit(const ControlLink& link, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
};

}  // namespace zentrel::ui::qt
