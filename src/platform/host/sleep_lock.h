// Keeps the system from sleeping while the flash ROM is being written, without a
// window toolkit: systemd-logind's "sleep" block lock, held by a systemd-inhibit
// process for as long as its input stays open. Where systemd-inhibit is missing, the
// system bus is absent or logind refuses, nothing happens. A lock of a program that
// dies goes with it.
#pragma once

#include <sys/types.h>

namespace zentrel::platform {

class SleepLock {
 public:
  SleepLock() = default;
  ~SleepLock() { Release(); }
  SleepLock(const SleepLock&) = delete;
  SleepLock& operator=(const SleepLock&) = delete;

  // Asks for the lock (once); true when the holding process was started.
  bool Take();
  void Release();

 private:
  pid_t holder_ = -1;
  int input_ = -1;
};

}  // namespace zentrel::platform
