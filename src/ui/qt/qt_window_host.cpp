#include "ui/qt/qt_window_host.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <vector>

#include "platform/host/ending_signals.h"
#include "ui/framework/message_queue.h"
#include "ui/framework/property_sheet.h"
#include "ui/framework/window_messages.h"
#include "ui/qt/bring_to_front.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/dialog_surface.h"
#include "ui/qt/file_dialog.h"
#include "ui/qt/message_box.h"
#include "ui/qt/painter_dc.h"
#include "ui/qt/sheet_widget.h"

namespace zentrel::ui::qt {
namespace {

QWidget* NativeOf(const CWnd& window) { return static_cast<QWidget*>(window.NativeHandle()); }

QRect AvailableScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// What a window manager's frame (borders and title bar) takes around a client area,
// before the window is shown and its frame can be measured.
const QSize kFrameAllowance(12, 40);

// A top-left corner that keeps a frame of this size on the available screen, its title
// bar first when the frame is larger than the screen.
QPoint OnScreen(QPoint topLeft, QSize frame) {
  const QRect area = AvailableScreen();
  const int x = std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - frame.width()));
  const int y = std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - frame.height()));
  return QPoint(x, y);
}

// A top-level window at the framework's rectangle: its size is the client area; a
// centred window is centred on its owner as the owner stands now, else the screen.
// A new window, which the framework has put in the middle of the screen, comes up in
// the middle of its owner when that is on screen.
void PlaceTopLevel(DialogSurface& surface, const CWnd& window, bool justMade = false) {
  const Rect r = window.WindowRect();
  surface.setFixedSize(std::max(1, r.Width()), std::max(1, r.Height()));
  // The frame as the window manager drew it, once it has; never a place off the screen.
  const QSize frame = surface.isVisible() ? surface.frameGeometry().size()
                                          : QSize(r.Width(), r.Height()) + kFrameAllowance;
  if (!window.IsCentred() && !justMade) {
    surface.move(OnScreen(AvailableScreen().topLeft() + QPoint(r.left, r.top), frame));
    return;
  }
  QRect area = AvailableScreen();
  const CWnd* owner = window.GetOwner();
  if (DialogSurface* ownerSurface = owner ? SurfaceOf(*owner) : nullptr;
      ownerSurface && ownerSurface->window()->isVisible() && !ownerSurface->window()->isMinimized())
    area = ownerSurface->window()->frameGeometry();
  surface.move(OnScreen(area.center() - QPoint(r.Width() / 2, r.Height() / 2), frame));
}

void ShowTopLevel(DialogSurface& surface) {
  surface.FollowOwner();
  surface.show();
  BringToFront(surface);
}

}  // namespace

QtHost::QtHost(std::unique_ptr<QApplication> ownedApplication)
    : ownedApplication_(std::move(ownedApplication)) {
  root_.setObjectName(QStringLiteral("zentrelQtHost"));
  dispatcher_ = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
  WatchForEndingSignals();
}

// A signal that ends the run wakes the wait for events, so that the loops waiting in
// it (a box, a dialog, the main window) see the run asked to end and end as cancelled.
void QtHost::WatchForEndingSignals() {
  const int wake = platform::EndingSignalWakeDescriptor();
  if (wake < 0) return;
  auto* notifier = new QSocketNotifier(wake, QSocketNotifier::Read, &root_);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [wake] {
    char drained[64];
    while (::read(wake, drained, sizeof drained) > 0) {
    }
  });
}

QtHost::~QtHost() {
  FlushDeletedWidgets();
  // Windows the framework still holds lose their widgets (which tell them so). An
  // owned window goes with its owner's widget, so each is looked at once more first.
  std::vector<QPointer<QWidget>> surfaces;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (dynamic_cast<DialogSurface*>(widget)) surfaces.emplace_back(widget);
  for (const QPointer<QWidget>& surface : surfaces) delete surface.data();
  FlushDeletedWidgets();
}

// --- Windows and controls ----------------------------------------------------------

void QtHost::CreateWindowFor(CWnd& window) {
  switch (window.Kind()) {
    case WindowKind::TopLevel: {
      auto* surface = new DialogSurface(window, nullptr, true);
      surface->BuildControls();
      surface->SyncWindow();
      PlaceTopLevel(*surface, window, true);
      // A window visible by its template shows once its initialisation is done.
      if (window.IsShown()) {
        QTimer::singleShot(0, surface, [surface] {
          if (surface->Window() && surface->Window()->IsShown()) ShowTopLevel(*surface);
        });
      }
      break;
    }
    case WindowKind::PropertySheet: {
      auto* sheet = dynamic_cast<CPropertySheet*>(&window);
      QWidget* parent = window.GetParent() ? NativeOf(*window.GetParent()) : nullptr;
      if (!sheet || !parent) break;
      auto* widget = new SheetWidget(*sheet, parent);
      const Rect r = window.WindowRect();
      widget->setGeometry(r.left, r.top, r.Width(), r.Height());
      widget->setVisible(window.IsShown());
      break;
    }
    case WindowKind::PropertyPage: {
      QWidget* parent = window.GetParent() ? NativeOf(*window.GetParent()) : nullptr;
      if (!parent) break;
      auto* surface = new DialogSurface(window, parent, false);
      surface->BuildControls();
      surface->SyncWindow();
      auto* sheet = dynamic_cast<SheetWidget*>(parent);
      auto* page = dynamic_cast<CPropertyPage*>(&window);
      if (sheet && page) {
        sheet->PlacePage(*page, *surface);
      } else {
        const Rect r = window.WindowRect();
        surface->setGeometry(r.left, r.top, r.Width(), r.Height());
      }
      surface->setVisible(window.IsShown());
      break;
    }
    default: break;
  }
}

void QtHost::DestroyWindowFor(CWnd& window) {
  tray_.RemoveOwnedBy(&window);
  QWidget* widget = NativeOf(window);
  if (!widget) return;
  if (auto* surface = dynamic_cast<DialogSurface*>(widget)) surface->Detach();
  if (auto* sheet = dynamic_cast<SheetWidget*>(widget)) sheet->Detach();
  window.SetNativeHandle(nullptr);
  widget->hide();
  // Not now: the widget may be inside one of its own event handlers.
  widget->deleteLater();
}

void QtHost::WindowChanged(CWnd& window, WindowChange change) {
  QWidget* widget = NativeOf(window);
  if (!widget) return;
  auto* surface = dynamic_cast<DialogSurface*>(widget);
  const bool topLevel = surface && surface->IsTopLevel();
  switch (change) {
    case WindowChange::Shown:
      if (topLevel)
        ShowTopLevel(*surface);
      else
        widget->show();
      break;
    case WindowChange::Hidden: widget->hide(); break;
    case WindowChange::Caption:
    case WindowChange::Icon:
    case WindowChange::Style:
    case WindowChange::Enabled:
      if (surface)
        surface->SyncWindow();
      else
        widget->setEnabled(window.IsWindowEnabled());
      break;
    case WindowChange::Geometry: {
      const Rect r = window.WindowRect();
      if (topLevel)
        PlaceTopLevel(*surface, window);
      else if (surface && dynamic_cast<SheetWidget*>(NativeOf(*window.GetParent())))
        widget->resize(r.Width(), r.Height());
      else
        widget->setGeometry(r.left, r.top, r.Width(), r.Height());
      break;
    }
    case WindowChange::Redraw: widget->update(); break;
    case WindowChange::ActivePage:
      if (auto* sheet = dynamic_cast<SheetWidget*>(widget)) sheet->SyncActivePage();
      break;
    case WindowChange::Minimized: widget->showMinimized(); break;
    case WindowChange::Restored: widget->showNormal(); break;
    case WindowChange::SystemMenu:  // the menu is made each time it opens; the close button follows it
      if (topLevel) surface->SyncWindow();
      break;
    case WindowChange::Owner:
      if (topLevel) surface->FollowOwner();
      break;
  }
}

void QtHost::ControlChanged(CWnd& control, ControlChange change, int index) {
  CWnd* parent = control.GetParent();
  auto* surface = parent ? dynamic_cast<DialogSurface*>(NativeOf(*parent)) : nullptr;
  if (surface) surface->ControlChanged(control, change, index);
}

void QtHost::ModalLoopStarting(CWnd& dialog) {
  if (auto* surface = dynamic_cast<DialogSurface*>(NativeOf(dialog)); surface && surface->isVisible())
    BringToFront(*surface);
}

// --- Waiting -----------------------------------------------------------------------

void QtHost::FlushDeletedWidgets() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void QtHost::WaitForEvents(std::optional<std::chrono::steady_clock::time_point> deadline) {
  FlushDeletedWidgets();
  SheetWidget::SyncChosenTabs();
  // The timer only wakes the wait; its event is what ends processEvents.
  QTimer deadlineTimer;
  deadlineTimer.setSingleShot(true);
  deadlineTimer.setTimerType(Qt::PreciseTimer);
  if (deadline) {
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Now());
    if (remaining.count() <= 0) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      return;
    }
    deadlineTimer.start(static_cast<int>(std::min<int64_t>(remaining.count(), INT_MAX)));
  }
  ++polling_;
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  --polling_;
}

void QtHost::Wake() {
  // Any thread: the dispatcher's wake-up is the one call made for that.
  if (dispatcher_) dispatcher_->wakeUp();
}

void QtHost::PollEvents() {
  // Only the interface thread's peeks deliver Qt's events (Qt has them there alone).
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
  if (polling_ > 0) return;
  ++polling_;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --polling_;
}

// --- Boxes and dialogs -------------------------------------------------------------

QWidget* QtHost::OwnerWidgetOf(CWnd* owner) const {
  DialogSurface* surface = owner ? SurfaceOf(*owner) : nullptr;
  if (surface) return surface->window();
  // No owner given: over the active window of the program, if there is one.
  return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
}

int QtHost::MessageBox(CWnd* owner, std::string_view text, std::string_view caption, unsigned style) {
  return RunMessageBox(OwnerWidgetOf(owner), text, caption, style);
}

bool QtHost::FileOpenDialog(CWnd* owner, const FileDialogRequest& request, std::string* path) {
  return RunFileDialog(OwnerWidgetOf(owner), request, path);
}

// --- Drawing and measuring ---------------------------------------------------------

std::unique_ptr<CDC> QtHost::CreateClientDC(CWnd& window) {
  return std::make_unique<PainterDC>(nullptr, WindowFont(window));
}

COLORREF QtHost::SysColor(int index) {
  const QPalette palette = QApplication::palette();
  switch (index) {
    case COLOR_WINDOW: return ToColorRef(palette.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return ToColorRef(palette.color(QPalette::Text));
    case COLOR_HIGHLIGHT: return ToColorRef(palette.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return ToColorRef(palette.color(QPalette::HighlightedText));
    case COLOR_BTNFACE: return ToColorRef(palette.color(QPalette::Button));
    default: return Host::SysColor(index);
  }
}

DialogBaseUnits QtHost::BaseUnits(const CWnd& window) {
  // A window is mapped from its own size first: one too big for the screen makes every
  // dialog font smaller from then on, so that it and what it holds fit.
  if (window.Kind() == WindowKind::TopLevel && window.Template())
    FitDialogFontTo(*window.Template(), AvailableScreen().size(), kFrameAllowance);
  // Asked for every control a window maps: the metrics are measured once a font.
  const QFont font = WindowFont(window);
  const auto key = std::make_pair(font.family(), font.pointSizeF());
  auto it = baseUnits_.find(key);
  if (it == baseUnits_.end()) it = baseUnits_.emplace(key, BaseUnitsOf(font)).first;
  return it->second;
}

Size QtHost::ScreenSize() {
  const QRect area = AvailableScreen();
  return Size{area.width(), area.height()};
}

void QtHost::MessageBeep(unsigned) { QApplication::beep(); }

bool QtHost::NotifyIcon(uint32_t action, const NotifyIconData& data) { return tray_.Apply(action, data); }

}  // namespace zentrel::ui::qt
