// The message queue of a thread, as the interface thread of the framework uses it:
// posted messages in order, then due timers as WM_TIMER. Each thread has its own
// queue; a window's messages go to the queue of the thread that created it. A post
// from any thread wakes the host's idle wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ui/framework/ui_types.h"

namespace zentrel::ui {

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;  // GetTickCount when posted
  // The character a key produced (WM_KEYDOWN from a host): TranslateMessage turns
  // it into WM_CHAR. 0 for keys that produce none.
  char character = 0;
};

using Clock = std::chrono::steady_clock;

class MessageQueue {
 public:
  // Thread-safe.
  void Post(const MSG& message);
  // The interface thread's side.
  bool Peek(MSG* out, const CWnd* filter, bool remove);
  void PushFront(const MSG& message);
  void RemoveMessagesFor(const CWnd* window);
  uintptr_t SetTimer(CWnd* window, uintptr_t id, UINT elapseMs);
  bool KillTimer(CWnd* window, uintptr_t id);
  void KillTimersOf(const CWnd* window);
  std::optional<Clock::time_point> NextTimerDue() const;
  // Blocks until a post arrives or the deadline passes (the default idle wait);
  // true when woken by a post (or Wake), false when the deadline passed.
  bool WaitForPost(std::optional<Clock::time_point> deadline);
  // Wakes WaitForPost without a message.
  void Wake();
  // Another thread's call for this queue's thread: queued, the owner woken (`wake`
  // also wakes a host's own wait), and blocks until the owner has run it.
  void Send(const std::function<void()>& call, const std::function<void()>& wake);
  // The owning thread's side: runs every call sent so far; true when it ran one.
  bool RunSentCalls();
  // Drops every message and timer (tests start from an empty queue).
  void Clear();
  size_t PendingCount() const;

 private:
  struct Timer {
    CWnd* window;
    uintptr_t id;
    UINT elapseMs;
    Clock::time_point due;
  };
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  uint64_t postCount_ = 0;
  std::deque<MSG> messages_;
  struct SentCall {
    const std::function<void()>* call;
    bool done = false;
  };
  std::deque<SentCall*> sent_;
  std::condition_variable answered_;
  std::vector<Timer> timers_;  // interface thread only
};

// The calling thread's queue (created on first use).
MessageQueue& ThisThreadQueue();
std::shared_ptr<MessageQueue> ThisThreadQueueShared();

// The framework's calls of the message loop. PeekMessage looks at the calling
// thread's queue; with a filter window only messages for it or its descendants.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL PeekMessage(MSG* message, HWND filter, UINT removeFlags);
// WM_KEYDOWN carrying a character: queues WM_CHAR to be read next.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessage(const MSG* message);
// Removes, translates and dispatches one waiting message; false when none waits.
bool PumpOneMessage(HWND filter = nullptr);
// Runs the loop of a modal state until `done` is true: messages are dispatched, and
// while there are none the host waits (woken by posts and timers). Hosts may use it
// for their own nested waits (a box shown while the queue keeps running).
void RunMessageLoopUntil(const std::function<bool()>& done);
// True once a signal asked the run to end: a loop that waits for the user (a box, a
// dialog) ends as cancelled, so that the run can end its own way.
bool RunAskedToEnd();

// The framework's clock (tests may replace it with a virtual one).
Clock::time_point Now();
void SetClockForTesting(std::function<Clock::time_point()> clock);
// Milliseconds of the framework's clock (GetTickCount).
uint32_t GetTickCount();

}  // namespace zentrel::ui
