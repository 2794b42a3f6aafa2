// The widget of a framework window built from a template: a top-level dialog or a
// property page. It holds one widget per control at the control's position, paints
// the window through its WM_PAINT handler, and reports the user's doings: the frame
// closed, the window minimised, Return and Escape as the dialog manager sends them,
// and the window menu (the system menu's entries) on a right click or Alt+Space.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "ui/qt/control_link.h"

namespace zentrel::ui::qt {

class DialogSurface : public QWidget {
 public:
  // A top-level window gets the flags of its style; a page is a plain child.
  DialogSurface(CWnd& window, QWidget* parent, bool topLevel);
  ~DialogSurface() override;

  // The framework window; null once it is gone.
  CWnd* Window() const { return window_; }
  uint32_t TemplateId() const { return templateId_; }
  bool IsTopLevel() const { return topLevel_; }
  // The framework window goes: forget it and everything of it.
  void Detach();

  // One widget per control of the window, shown as the framework holds them.
  void BuildControls();
  CWnd* ControlWindow(const ControlState* state) const;
  QWidget* ControlWidget(int id) const;
  void ControlChanged(CWnd& control, ControlChange change, int index);
  // The window's state as the framework holds it: caption, icon, flags, enabled.
  void SyncWindow();
  // A top-level window belongs over its owner's window: the window manager keeps it
  // above (transient for) the owner. Taken up again when the owner changed, or when
  // the owner had no widget yet as this one was made.
  void FollowOwner();
  // The window menu at a point of the screen; false when the window has none.
  bool PopUpSystemMenu(const QPoint& globalPosition);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Activate(int key);
  void ApplyWindowFlags();

  CWnd* window_;
  uint32_t templateId_;
  bool topLevel_;
  struct Control {
    const ControlState* state;
    QWidget* widget;
  };
  std::vector<Control> controls_;
};

// The surface of a framework window, or of the window a control is in.
DialogSurface* SurfaceOf(const CWnd& window);

}  // namespace zentrel::ui::qt
