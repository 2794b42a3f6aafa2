// The Qt 6 Widgets host of the framework: every framework window becomes a widget
// (dialogs and pages a DialogSurface, a property sheet a tab widget), message boxes
// and file dialogs are Qt's, and the framework's modal loops wait inside Qt's event
// loop: WaitForEvents processes Qt events until one comes, a post from any thread
// wakes it, and the framework's next timer bounds the wait.
#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <utility>

#include "ui/framework/host.h"
#include "ui/qt/tray_icons.h"

class QApplication;
class QAbstractEventDispatcher;
class QWidget;

namespace zentrel::ui::qt {

class QtHost : public Host {
 public:
  // Uses the running QApplication; `ownedApplication` (may be null) is one the host
  // made and deletes last.
  explicit QtHost(std::unique_ptr<QApplication> ownedApplication = nullptr);
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  void CreateWindowFor(CWnd& window) override;
  void DestroyWindowFor(CWnd& window) override;
  void WindowChanged(CWnd& window, WindowChange change) override;
  void ControlChanged(CWnd& control, ControlChange change, int index) override;
  void ModalLoopStarting(CWnd& dialog) override;

  void WaitForEvents(std::optional<std::chrono::steady_clock::time_point> deadline) override;
  void Wake() override;
  void PollEvents() override;

  int MessageBox(CWnd* owner, std::string_view text, std::string_view caption, unsigned style) override;
  bool FileOpenDialog(CWnd* owner, const FileDialogRequest& request, std::string* path) override;

  std::unique_ptr<CDC> CreateClientDC(CWnd& window) override;
  COLORREF SysColor(int index) override;
  DialogBaseUnits BaseUnits(const CWnd& window) override;
  Size ScreenSize() override;
  void MessageBeep(unsigned type) override;
  bool NotifyIcon(uint32_t action, const NotifyIconData& data) override;

  TrayIcons& Tray() { return tray_; }

 private:
  void FlushDeletedWidgets();
  QWidget* OwnerWidgetOf(CWnd* owner) const;
  void WatchForEndingSignals();

  std::unique_ptr<QApplication> ownedApplication_;
  QAbstractEventDispatcher* dispatcher_ = nullptr;
  QObject root_;
  TrayIcons tray_{&root_};
  std::map<std::pair<QString, double>, DialogBaseUnits> baseUnits_;
  int polling_ = 0;
};

}  // namespace zentrel::ui::qt
