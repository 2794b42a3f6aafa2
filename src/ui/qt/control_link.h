// What a control's widget knows of its framework control: the surface that holds it
// and the control's state. The framework object behind a control can change (a page
// binds a member object to it), so the widget asks for the current one each time.
#pragma once

#include "ui/framework/host.h"
#include "ui/framework/window.h"

namespace zentrel::ui::qt {

class DialogSurface;

struct ControlLink {
  DialogSurface* surface = nullptr;
  const ControlState* state = nullptr;
  // The control's current framework object; null once its window is gone.
  CWnd* Control() const;
};

// A control's widget: the framework changed the control, show it.
class ControlView {
 public:
  virtual ~ControlView() = default;
  virtual void Sync(const ControlState& state, ControlChange change, int index) = 0;
};

}  // namespace zentrel::ui::qt
