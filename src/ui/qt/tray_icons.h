// Notification-area icons (Shell_NotifyIcon) as QSystemTrayIcon: the icon and tip of
// the record, and the mouse on it posted to the owner as the record's callback
// message (a double click as WM_LBUTTONDBLCLK). Where the desktop has no tray the
// icon is kept but not shown, and adding it reports failure.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <cstdint>
#include <map>
#include <utility>

#include "ui/framework/host.h"

namespace zentrel::ui::qt {

class TrayIcons {
 public:
  explicit TrayIcons(QObject* parent) : parent_(parent) {}
  ~TrayIcons();
  bool Apply(uint32_t action, const NotifyIconData& data);
  // The icon of a record's owner and id (null when none was added).
  QSystemTrayIcon* Find(const CWnd* owner, uint32_t id) const;
  // The owner window is going: its icons go with it.
  void RemoveOwnedBy(const CWnd* owner);

 private:
  void Configure(QSystemTrayIcon& icon, const NotifyIconData& data);
  QObject* parent_;
  std::map<std::pair<const CWnd*, uint32_t>, QSystemTrayIcon*> icons_;
  std::map<std::pair<const CWnd*, uint32_t>, NotifyIconData> records_;
};

}  // namespace zentrel::ui::qt
