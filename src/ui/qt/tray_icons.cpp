/*
 * Carries out requests to add, change and delete tray icons, each known by its owner window and
 * id. Apply keeps two maps under that same key: the Qt icon, and its record, which the click
 * handlers read when they post to the owner. Entries join and leave both maps together, through
 * Apply or RemoveOwnedBy, so a key without an icon has no record either.
 */
#include "ui/qt/tray_icons.h"

#include <QMenu>
#include <cstring>

#include "ui/framework/window_messages.h"
#include "ui/qt/framework_images.h"
#include "ui/qt/qt_text.h"

namespace zentrel::ui::qt {
namespace {

uint32_t MouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick: return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Trigger: return WM_LBUTTONUP;
    case QSystemTrayIcon::Context: return WM_RBUTTONUP;
    default: return 0;
  }
}

// strnlen stops at the end of the array, so a tip that fills szTip without a closing NUL is still
// read within bounds.
std::string TipOf(const NotifyIconData& data) {
  const size_t length = strnlen(data.szTip, sizeof data.szTip);
  return std::string(data.szTip, length);
}

}  // namespace

TrayIcons::~TrayIcons() {
  for (auto& [key, icon] : icons_) delete icon;
}

QSystemTrayIcon* TrayIcons::Find(const CWnd* owner, uint32_t id) const {
  const auto it = icons_.find({owner, id});
  return it == icons_.end() ? nullptr : it->second;
}

void TrayIcons::Configure(QSystemTrayIcon& icon, const NotifyIconData& data) {
  if (data.uFlags & NIF_ICON) icon.setIcon(IconOf(data.hIcon));
  if (data.uFlags & NIF_TIP) icon.setToolTip(ToQString(TipOf(data)));
}

bool TrayIcons::Apply(uint32_t action, const NotifyIconData& data) {
  const auto key = std::make_pair(static_cast<const CWnd*>(data.hWnd), data.uID);
  switch (action) {
    case NIM_ADD: {
      if (icons_.count(key)) return false;
      auto* icon = new QSystemTrayIcon(parent_);
      icon->setObjectName(QStringLiteral("trayIcon_%1").arg(data.uID));
      records_[key] = data;
      Configure(*icon, data);
      // The callback goes to the owner with the record as it was added.
      QObject::connect(icon, &QSystemTrayIcon::activated, icon, [this, key](QSystemTrayIcon::ActivationReason why) {
        const uint32_t mouse = MouseMessageOf(why);
        // Looked up at each click, not captured: a callback message changed by NIM_MODIFY takes
        // effect, and a record erased meanwhile posts nothing.
        const auto record = records_.find(key);
        if (mouse && record != records_.end() && (record->second.uFlags & NIF_MESSAGE))
          host_input::NotifyIconEvent(record->second, mouse);
      });
      // Trays that report only single clicks still give a way back to the window.
      auto* menu = new QMenu();
      menu->setObjectName(QStringLiteral("trayMenu"));
      // setContextMenu does not take ownership, so the menu's life is tied to the icon's here.
      QObject::connect(icon, &QObject::destroyed, menu, [menu] { delete menu; });
      menu->addAction(QStringLiteral("&Restore"), icon, [this, key] {
        const auto record = records_.find(key);
        if (record != records_.end() && (record->second.uFlags & NIF_MESSAGE))
          host_input::NotifyIconEvent(record->second, WM_LBUTTONDBLCLK);
      });
      icon->setContextMenu(menu);
      icons_[key] = icon;
      // The entry stays in both maps: a second NIM_ADD of this key fails as a duplicate, while
      // NIM_MODIFY and NIM_DELETE still find it.
      if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
      icon->show();
      return true;
    }
    case NIM_MODIFY: {
      QSystemTrayIcon* icon = Find(key.first, key.second);
      if (!icon) return false;
      NotifyIconData& record = records_[key];
      if (data.uFlags & NIF_MESSAGE) record.uCallbackMessage = data.uCallbackMessage;
      if (data.uFlags & NIF_ICON) record.hIcon = data.hIcon;
      if (data.uFlags & NIF_TIP) std::copy(std::begin(data.szTip), std::end(data.szTip), std::begin(record.szTip));
      // Flags add up: an icon added with NIF_ICON alone and modified with NIF_MESSAGE has both,
      // and its clicks now reach the owner.
      record.uFlags |= data.uFlags;
      Configure(*icon, data);
      return true;
    }
    case NIM_DELETE: {
      QSystemTrayIcon* icon = Find(key.first, key.second);
      if (!icon) return false;
      icon->hide();
      // Deferred to the event loop, since the request may come from within this icon's own signal.
      icon->deleteLater();
      icons_.erase(key);
      records_.erase(key);
      return true;
    }
    default: return false;
  }
}

void TrayIcons::RemoveOwnedBy(const CWnd* owner) {
  for (auto it = icons_.begin(); it != icons_.end();) {
    if (it->first.first != owner) {
      ++it;
      continue;
    }
    it->second->hide();
    it->second->deleteLater();
    // Must come first: it->first lives in the icons_ node that the erase below frees.
    records_.erase(it->first);
    it = icons_.erase(it);
  }
}

}  // namespace zentrel::ui::qt
