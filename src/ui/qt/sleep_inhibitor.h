// Keeps the system from sleeping while the ROM is being flashed, where the system
// offers a way: a "sleep" block lock of systemd-logind, taken over D-Bus and held
// (as its file descriptor) until released. Without D-Bus or logind nothing happens.
#pragma once

#include <memory>

namespace zentrel::ui::qt {

class SleepInhibitor {
 public:
  virtual ~SleepInhibitor() = default;
  // Takes the lock when `hold` is true and it is not held, releases it when false.
  virtual void Hold(bool hold) = 0;
  virtual bool Held() const = 0;
};

// logind's inhibitor when the build has QtDBus and the system bus answers; else one
// that does nothing.
std::unique_ptr<SleepInhibitor> CreateSystemSleepInhibitor();

}  // namespace zentrel::ui::qt
