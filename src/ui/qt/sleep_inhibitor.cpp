/*
 * Keeps the system from sleeping while a hold is wanted, through a logind lock when built with Qt
 * D-Bus; otherwise the wish is merely recorded. Hold changes the wish and sends the request, and
 * the reply handler later stores the descriptor. Both work on one shared state, which Release
 * clears by closing the descriptor.
 */
#include "ui/qt/sleep_inhibitor.h"

#include <unistd.h>

#ifdef ZENTREL_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#endif

namespace zentrel::ui::qt {
namespace {

class NoSleepInhibitor : public SleepInhibitor {
 public:
  void Hold(bool hold) override { held_ = hold; }
  bool Held() const override { return held_; }

 private:
  bool held_ = false;
};

#ifdef ZENTREL_HAVE_QTDBUS
// The lock is asked for without waiting: the reply's descriptor is the lock, and a
// reply that comes after the release (or after the inhibitor went) is closed at once.
class LogindSleepInhibitor : public SleepInhibitor {
 public:
  ~LogindSleepInhibitor() override {
    state_->wanted = false;
    state_->Release();
  }

  // Repeating the current wish does nothing, so callers may call this as often as they like.
  void Hold(bool hold) override {
    if (hold == state_->wanted) return;
    state_->wanted = hold;
    // Counted on release as well, so a reply can be matched to the hold that asked for it.
    ++state_->requests;
    if (!hold) {
      state_->Release();
      return;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Zentrel") << QStringLiteral("The BIOS is being updated")
         << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The handler holds its own reference to the state, as the reply may come after the inhibitor
    // is destroyed.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [state = state_, request = state_->requests](QDBusPendingCallWatcher* w) {
                       QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                       w->deleteLater();
                       if (reply.isError() || !reply.value().isValid()) return;
                       // The reply closes its own descriptor when it goes, so the lock needs a
                       // duplicate to last.
                       const int fd = ::dup(reply.value().fileDescriptor());
                       if (fd < 0) return;
                       // Hold, release, hold makes requests 1, 2 and 3: the reply to 1 finds the
                       // lock wanted but the count at 3 and is closed, while the reply to 3 is
                       // kept.
                       if (!state->wanted || request != state->requests || state->fd >= 0) {
                         ::close(fd);
                         return;
                       }
                       state->fd = fd;
                     });
  }

  // Tells what was asked for, which is true before the lock has arrived.
  bool Held() const override { return state_->wanted; }

 private:
  struct State {
    bool wanted = false;
    int fd = -1;
    int requests = 0;
    void Release() {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
#endif

}  // namespace

std::unique_ptr<SleepInhibitor> CreateSystemSleepInhibitor() {
#ifdef ZENTREL_HAVE_QTDBUS
  return std::make_unique<LogindSleepInhibitor>();
#else
  return std::make_unique<NoSleepInhibitor>();
#endif
}

}  // namespace zentrel::ui::qt
