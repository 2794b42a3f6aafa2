#include "platform/host/sync_event.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace zentrel::platform {
namespace {

std::atomic<TickClock*> installedClock{nullptr};

}  // namespace

void AutoResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  signal_.notify_one();
}

void AutoResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool AutoResetEvent::Wait(uint32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  const auto isSignalled = [this] { return signalled_; };
  if (timeoutMs == INFINITE) {
    signal_.wait(lock, isSignalled);
  } else if (timeoutMs > 0) {
    signal_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSignalled);
  }
  if (!signalled_) return false;
  signalled_ = false;
  return true;
}

uint32_t GetTickCount() {
  if (TickClock* clock = installedClock.load(std::memory_order_acquire)) return clock->Now();
  const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void Sleep(uint32_t ms) {
  if (TickClock* clock = installedClock.load(std::memory_order_acquire)) {
    clock->Sleep(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TickClock* SetTickClockForTesting(TickClock* clock) {
  return installedClock.exchange(clock, std::memory_order_acq_rel);
}

}  // namespace zentrel::platform
