// Auto-reset events and the millisecond clock: our counterpart of CreateEvent,
// SetEvent, ResetEvent, WaitForSingleObject, GetTickCount and Sleep. The flash
// sequence's three threads meet only through such events.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zentrel::platform {

constexpr uint32_t INFINITE = 0xFFFFFFFF;

// An auto-reset event: a successful wait consumes the signal, so exactly one waiter
// sees each Set. Setting an event that is already signalled changes nothing.
// Set, Reset and Wait may be called from any thread; Set happens-before the Wait that
// observes it, so data written before Set may be read after that Wait without a lock.
class AutoResetEvent {
 public:
  explicit AutoResetEvent(bool initiallySignalled = false) : signalled_(initiallySignalled) {}
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void Set();
  void Reset();
  // True when the event was signalled within timeoutMs (0: only a look; INFINITE:
  // no limit); the signal is then consumed.
  bool Wait(uint32_t timeoutMs);

 private:
  std::mutex mutex_;
  std::condition_variable signal_;
  bool signalled_;
};

// Milliseconds since an arbitrary start; wraps after 49.7 days like its namesake, so
// compare differences, never absolute values.
uint32_t GetTickCount();
void Sleep(uint32_t ms);

// The clock behind GetTickCount and Sleep. Tests install one whose time moves only when
// someone sleeps, so that waits measured in seconds run in no time.
class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual uint32_t Now() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// Installs the clock (null: the steady system clock) and returns the previous one.
// Install it before any thread that sleeps is started, and restore it after they end.
TickClock* SetTickClockForTesting(TickClock* clock);

}  // namespace zentrel::platform
