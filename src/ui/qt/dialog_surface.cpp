#include "ui/qt/dialog_surface.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QShortcut>

#include "ui/framework/dialog.h"
#include "ui/framework/message_queue.h"
#include "ui/framework/window_messages.h"
#include "ui/qt/control_widgets.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/framework_images.h"
#include "ui/qt/painter_dc.h"
#include "ui/qt/qt_text.h"

namespace zentrel::ui::qt {
namespace {

Qt::WindowFlags TopLevelFlags(const CWnd& window) {
  const uint32_t windowStyle = window.GetStyle();
  Qt::WindowFlags flags;
  if ((windowStyle & style::kCaption) == style::kCaption) {
    // A window of its own in the taskbar, or a dialog over its owner.
    const bool ownWindow = !window.GetOwner() || (window.GetExStyle() & exstyle::kAppWindow);
    flags = (ownWindow ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (windowStyle & style::kSysMenu) {
      flags |= Qt::WindowSystemMenuHint;
      // A greyed close entry takes the close button away while it lasts.
      const CMenu* menu = window.SystemMenu();
      if (!menu || menu->CloseEnabled()) flags |= Qt::WindowCloseButtonHint;
    }
  } else {
    // No caption: a borderless screen such as a splash.
    flags = Qt::SplashScreen | Qt::FramelessWindowHint;
  }
  if (window.GetExStyle() & exstyle::kTopmost) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

// The window a top-level window of the framework belongs over: its owner's.
QWidget* OwnerWidget(const CWnd& window) {
  const CWnd* owner = window.GetOwner();
  DialogSurface* surface = owner ? SurfaceOf(*owner) : nullptr;
  return surface ? surface->window() : nullptr;
}

}  // namespace

CWnd* ControlLink::Control() const {
  return surface ? surface->ControlWindow(state) : nullptr;
}

DialogSurface* SurfaceOf(const CWnd& window) {
  for (const CWnd* w = &window; w; w = w->GetParent()) {
    if (w->Kind() == WindowKind::Control) continue;
    if (auto* surface = dynamic_cast<DialogSurface*>(static_cast<QWidget*>(w->NativeHandle()))) return surface;
    if (w->NativeHandle()) return nullptr;  // a sheet: its pages have their own surfaces
  }
  return nullptr;
}

DialogSurface::DialogSurface(CWnd& window, QWidget* parent, bool topLevel)
    : QWidget(topLevel ? OwnerWidget(window) : parent), window_(&window), templateId_(window.TemplateId()),
      topLevel_(topLevel) {
  setObjectName(QStringLiteral("window_%1").arg(templateId_));
  setFont(WindowFont(window));
  if (topLevel_) {
    setWindowFlags(TopLevelFlags(window));
    if (window.IsModal()) setWindowModality(Qt::ApplicationModal);
    // The system menu's key.
    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(menuKey, &QShortcut::activated, this, [this] { PopUpSystemMenu(mapToGlobal(QPoint(0, 0))); });
  }
  window.SetNativeHandle(static_cast<QWidget*>(this));
}

DialogSurface::~DialogSurface() {
  // Gone before the framework window (its owner's widget went first): the framework
  // must not reach the widgets any more.
  if (!window_) return;
  window_->SetNativeHandle(nullptr);
  for (CWnd* control : window_->Controls()) control->SetNativeHandle(nullptr);
}

void DialogSurface::Detach() {
  window_ = nullptr;
  controls_.clear();
}

void DialogSurface::BuildControls() {
  if (!window_) return;
  for (CWnd* control : window_->Controls()) {
    const ControlState* state = control->State();
    if (!state) continue;
    QWidget* widget = CreateControlWidget(ControlLink{this, state}, this);
    control->SetNativeHandle(widget);
    controls_.push_back(Control{state, widget});
    // Content first: an icon's size is its image's.
    if (auto* view = dynamic_cast<ControlView*>(widget)) view->Sync(*state, ControlChange::Style, -1);
    SyncCommon(*widget, *control);
  }
  // Frames lie under the controls they frame.
  for (const Control& c : controls_)
    if (c.state->kind == ControlKind::GroupBox || c.state->kind == ControlKind::StaticFrame) c.widget->lower();
}

CWnd* DialogSurface::ControlWindow(const ControlState* state) const {
  if (!window_ || !state) return nullptr;
  for (CWnd* control : window_->Controls())
    if (control->State() == state) return control;
  return nullptr;
}

QWidget* DialogSurface::ControlWidget(int id) const {
  for (const Control& c : controls_)
    if (c.state->id == id) return c.widget;
  return nullptr;
}

void DialogSurface::ControlChanged(CWnd& control, ControlChange change, int index) {
  auto* widget = static_cast<QWidget*>(control.NativeHandle());
  const ControlState* state = control.State();
  if (!widget || !state || !window_) return;
  if (auto* view = dynamic_cast<ControlView*>(widget)) view->Sync(*state, change, index);
  switch (change) {
    case ControlChange::Enabled:
    case ControlChange::Visible:
    case ControlChange::Style:
    case ControlChange::Redraw: SyncCommon(*widget, control); break;
    default: break;
  }
  if (change == ControlChange::Redraw) widget->update();
}

void DialogSurface::ApplyWindowFlags() {
  const Qt::WindowFlags wanted = TopLevelFlags(*window_);
  if (windowFlags() == wanted) return;
  // Changing flags hides a window; it comes back as it was, under the windows it owns.
  const bool visible = isVisible();
  setWindowFlags(wanted);
  if (!visible) return;
  show();
  for (QObject* child : children())
    if (auto* owned = qobject_cast<QWidget*>(child); owned && owned->isWindow() && owned->isVisible()) owned->raise();
}

void DialogSurface::SyncWindow() {
  if (!window_) return;
  setEnabled(window_->IsWindowEnabled());
  if (!topLevel_) return;
  ApplyWindowFlags();
  setWindowTitle(ToQString(window_->GetWindowText()));
  const HICON icon = window_->GetIcon(TRUE) ? window_->GetIcon(TRUE) : window_->GetIcon(FALSE);
  // Without an icon of its own a window shows the program's.
  setWindowIcon(icon ? IconOf(icon) : QGuiApplication::windowIcon());
}

void DialogSurface::FollowOwner() {
  if (!window_ || !topLevel_) return;
  QWidget* owner = OwnerWidget(*window_);
  if (owner == this || (owner == parentWidget() && windowFlags() == TopLevelFlags(*window_))) return;
  // Reparenting hides a window: it comes back as it was.
  const bool visible = isVisible();
  setParent(owner, TopLevelFlags(*window_));
  if (visible) show();
}

bool DialogSurface::PopUpSystemMenu(const QPoint& globalPosition) {
  if (!window_ || !topLevel_ || !window_->SystemMenu()) return false;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("systemMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // What the window manager's own menu holds is not reachable from here; the
  // framework's system menu is, with its close entry first.
  auto add = [this, menu](const QString& text, UINT id) {
    menu->addAction(text, this, [this, id] {
      if (window_) host_input::SystemCommand(*window_, id);
    });
  };
  add(QStringLiteral("&Close"), static_cast<UINT>(SC_CLOSE));
  menu->actions().back()->setEnabled(window_->SystemMenu()->CloseEnabled());
  for (const MenuItem& item : window_->SystemMenu()->Items()) {
    if (item.flags & MF_SEPARATOR)
      menu->addSeparator();
    else
      add(ToQString(item.text), item.id);
  }
  menu->popup(globalPosition);
  return true;
}

void DialogSurface::paintEvent(QPaintEvent*) {
  if (!window_) return;
  QPainter painter(this);
  {
    PainterDC dc(&painter, font());
    PaintWindow(*window_, dc);
  }
  const uint32_t windowStyle = window_->GetStyle();
  if (topLevel_ && (windowStyle & style::kBorder) && (windowStyle & style::kCaption) != style::kCaption) {
    // The thin border of a window without a caption.
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void DialogSurface::Activate(int key) {
  // What the dialog manager sends for Return and Escape.
  if (key == Qt::Key_Escape) {
    PostMessage(window_, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(IDCANCEL), BN_CLICKED),
                reinterpret_cast<LPARAM>(window_->GetDlgItem(IDCANCEL)));
    return;
  }
  // The focused push button takes Return, whether or not the window is active now.
  if (auto* focused = dynamic_cast<PushButtonWidget*>(window()->focusWidget()); focused && isAncestorOf(focused)) {
    focused->click();
    return;
  }
  const auto* dialog = dynamic_cast<const CDialog*>(window_);
  const UINT defId = dialog ? dialog->GetDefID() : 0;
  const int id = defId ? static_cast<int>(defId) : IDOK;
  CWnd* button = window_->GetDlgItem(id);
  // A disabled default button takes no Return.
  if (defId && button && !button->IsWindowEnabled()) return;
  PostMessage(window_, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(id), BN_CLICKED),
              reinterpret_cast<LPARAM>(button));
}

void DialogSurface::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (topLevel_ && window_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
    event->accept();
    Activate(key);
    return;
  }
  QWidget::keyPressEvent(event);
}

void DialogSurface::closeEvent(QCloseEvent* event) {
  // The framework decides whether the window goes.
  event->ignore();
  if (topLevel_ && window_) host_input::Close(*window_);
}

void DialogSurface::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !topLevel_ || !window_) return;
  const bool minimized = isMinimized();
  if (minimized != (window_->IsIconic() != 0)) host_input::SetMinimized(*window_, minimized);
}

void DialogSurface::contextMenuEvent(QContextMenuEvent* event) {
  if (PopUpSystemMenu(event->globalPos()))
    event->accept();
  else
    event->ignore();
}

}  // namespace zentrel::ui::qt
