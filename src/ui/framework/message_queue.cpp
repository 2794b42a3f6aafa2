#include "ui/framework/message_queue.h"

#include <algorithm>

#include "platform/host/ending_signals.h"
#include "ui/framework/framework_internals.h"
#include "ui/framework/host.h"
#include "ui/framework/window.h"
#include "ui/framework/window_messages.h"

namespace zentrel::ui {
namespace {

// A null filter takes every message, even one without a window; a filter window never matches a
// message whose hwnd is null.
bool Matches(const MSG& message, const CWnd* filter) {
  return !filter || message.hwnd == filter || (message.hwnd && message.hwnd->IsDescendantOf(filter));
}

// Guards testClock, which Now reads from whatever thread calls it. The replacement clock runs with
// this mutex held, so it must not call Now or SetClockForTesting itself.
std::mutex clockMutex;
std::function<Clock::time_point()> testClock;

}  // namespace

void MessageQueue::Post(const MSG& message) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
    ++postCount_;
  }
  posted_.notify_all();
}

// Does not notify: TranslateMessage calls it on the queue's own thread, which is busy with a
// message then and not waiting.
void MessageQueue::PushFront(const MSG& message) {
  std::lock_guard lock(mutex_);
  messages_.push_front(message);
  ++postCount_;
}

bool MessageQueue::Peek(MSG* out, const CWnd* filter, bool remove) {
  {
    std::lock_guard lock(mutex_);
    // The first match is taken, so messages the filter passes over keep their place and order.
    auto it = std::find_if(messages_.begin(), messages_.end(), [&](const MSG& m) { return Matches(m, filter); });
    if (it != messages_.end()) {
      *out = *it;
      // Typed keys pass through here (the setup password's among them): a removed
      // message leaves no copy in the queue's memory.
      if (remove) {
        *it = MSG{};
        messages_.erase(it);
      }
      return true;
    }
  }
  // No posted message: a timer that is due turns into WM_TIMER.
  const Clock::time_point now = Now();
  // Among matching timers the one due longest wins; on a tie the earlier in the list stays, as the
  // comparison is strict.
  Timer* due = nullptr;
  for (Timer& timer : timers_) {
    if (timer.due > now) continue;
    MSG probe;
    probe.hwnd = timer.window;
    if (!Matches(probe, filter)) continue;
    if (!due || timer.due < due->due) due = &timer;
  }
  if (!due) return false;
  *out = MSG{};
  out->hwnd = due->window;
  out->message = WM_TIMER;
  out->wParam = due->id;
  out->time = GetTickCount();
  // The next period counts from now, not from the missed time, so a late timer does not fire in a
  // burst. A 100 ms timer noticed 250 ms late gives one WM_TIMER and is due again in 100 ms.
  // Without removal it stays due and is found again.
  if (remove) due->due = now + std::chrono::milliseconds(due->elapseMs);
  return true;
}

// Takes out messages for exactly this window; those of its descendants stay, so each control needs
// its own call.
void MessageQueue::RemoveMessagesFor(const CWnd* window) {
  std::lock_guard lock(mutex_);
  messages_.erase(std::remove_if(messages_.begin(), messages_.end(), [&](const MSG& m) { return m.hwnd == window; }),
                  messages_.end());
}

uintptr_t MessageQueue::SetTimer(CWnd* window, uintptr_t id, UINT elapseMs) {
  // Like the system, a timer's period is at least 10 ms; setting it again restarts it.
  const UINT period = std::max<UINT>(elapseMs, 10);
  const Clock::time_point due = Now() + std::chrono::milliseconds(period);
  for (Timer& timer : timers_) {
    if (timer.window == window && timer.id == id) {
      timer.elapseMs = period;
      timer.due = due;
      return id;
    }
  }
  timers_.push_back(Timer{window, id, period, due});
  return id == 0 ? 1 : id;
}

bool MessageQueue::KillTimer(CWnd* window, uintptr_t id) {
  const size_t before = timers_.size();
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                               [&](const Timer& t) { return t.window == window && t.id == id; }),
                timers_.end());
  return timers_.size() != before;
}

void MessageQueue::KillTimersOf(const CWnd* window) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.window == window; }),
                timers_.end());
}

// Empty when no timer is set, which WaitForPost takes as no deadline. The time may already have
// passed.
std::optional<Clock::time_point> MessageQueue::NextTimerDue() const {
  std::optional<Clock::time_point> next;
  for (const Timer& timer : timers_)
    if (!next || timer.due < *next) next = timer.due;
  return next;
}

void MessageQueue::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
  timers_.clear();
}

size_t MessageQueue::PendingCount() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

bool MessageQueue::WaitForPost(std::optional<Clock::time_point> deadline) {
  // The deadline is on the framework's clock; wait the same span of real time.
  const auto span = deadline ? *deadline - Now() : Clock::duration::zero();
  std::unique_lock lock(mutex_);
  // Work queued before the wait began has already sent its notification, so it must be noticed
  // here.
  if (!messages_.empty() || !sent_.empty()) return true;
  // Wake adds no message, so a changed count has to end the wait too.
  const uint64_t seen = postCount_;
  auto woken = [&] { return postCount_ != seen || !messages_.empty() || !sent_.empty(); };
  if (!deadline) {
    posted_.wait(lock, woken);
    return true;
  }
  if (span <= Clock::duration::zero()) return false;
  return posted_.wait_for(lock, span, woken);
}

void MessageQueue::Wake() {
  {
    std::lock_guard lock(mutex_);
    ++postCount_;
  }
  posted_.notify_all();
}

// The queue holds the address of a SentCall on this stack, which is valid because the function
// returns only after done is set. Call it from another thread than the queue's own, which would
// otherwise wait for itself.
void MessageQueue::Send(const std::function<void()>& call, const std::function<void()>& wake) {
  SentCall sent{&call};
  {
    std::lock_guard lock(mutex_);
    sent_.push_back(&sent);
    ++postCount_;
  }
  posted_.notify_all();
  wake();
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return sent.done; });
}

bool MessageQueue::RunSentCalls() {
  bool ran = false;
  std::unique_lock lock(mutex_);
  while (!sent_.empty()) {
    // Taken off before it runs, so a nested RunSentCalls goes on to the next call and does not
    // repeat this one.
    SentCall* sent = sent_.front();
    sent_.pop_front();
    // Unlocked while it runs: a box's nested loop looks at this queue again.
    lock.unlock();
    (*sent->call)();
    lock.lock();
    // Set under the lock: once the lock is free the sender may return, and its SentCall is gone.
    // Senders share one condition variable, hence notify_all.
    sent->done = true;
    answered_.notify_all();
    ran = true;
  }
  return ran;
}

// Windows keep this pointer in queue_, so a queue outlives its thread while a window still holds
// it.
std::shared_ptr<MessageQueue> ThisThreadQueueShared() {
  thread_local std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
  return queue;
}

MessageQueue& ThisThreadQueue() { return *ThisThreadQueueShared(); }

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window) return FALSE;
  return FrameworkInternals::PostKey(*window, message, wParam, lParam, 0);
}

BOOL FrameworkInternals::PostKey(CWnd& target, UINT message, WPARAM wParam, LPARAM lParam, char character) {
  MSG m;
  m.hwnd = &target;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.character = character;
  std::shared_ptr<MessageQueue> queue;
  // The window may be destroyed on its own thread meanwhile: post only while it is
  // known to be alive, so its destruction removes what was posted.
  const bool live = WithLiveWindow(&target, [&] {
    queue = target.queue_;
    if (queue) queue->Post(m);
  });
  if (!live || !queue) return FALSE;
  CurrentHost().Wake();
  return TRUE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window || !IsLiveWindow(window)) return 0;
  return window->SendMessage(message, wParam, lParam);
}

BOOL PeekMessage(MSG* message, HWND filter, UINT removeFlags) {
  CurrentHost().PollEvents();
  // Calls sent from other threads are delivered whenever the thread peeks, before
  // its posted messages, as the system delivers sent messages.
  ThisThreadQueue().RunSentCalls();
  return ThisThreadQueue().Peek(message, filter, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* message) {
  if (!message || message->message != WM_KEYDOWN || message->character == 0) return FALSE;
  MSG character = *message;
  character.message = WM_CHAR;
  // Going through uint8_t avoids sign extension: the byte 0xE9 gives wParam 0xE9, not a huge
  // value, where char is signed.
  character.wParam = static_cast<uint8_t>(message->character);
  character.character = 0;
  ThisThreadQueue().PushFront(character);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* message) {
  if (!message || !message->hwnd || !IsLiveWindow(message->hwnd)) return 0;
  return message->hwnd->WindowProc(message->message, message->wParam, message->lParam);
}

bool PumpOneMessage(HWND filter) {
  MSG m;
  if (!PeekMessage(&m, filter, PM_REMOVE)) return false;
  // Translated first, so WM_CHAR is already at the front of the queue if the key's handler runs a
  // nested loop.
  TranslateMessage(&m);
  DispatchMessage(&m);
  return true;
}

void RunMessageLoopUntil(const std::function<bool()>& done) {
  while (!done()) {
    if (PumpOneMessage(nullptr)) continue;
    // Asked again because PeekMessage may have run sent calls or host events before finding no
    // message; without this the loop could wait although its state has ended.
    if (done()) break;
    CurrentHost().WaitForEvents(ThisThreadQueue().NextTimerDue());
  }
}

bool RunAskedToEnd() { return platform::NotedEndingSignal() != 0; }

Clock::time_point Now() {
  std::lock_guard lock(clockMutex);
  return testClock ? testClock() : Clock::now();
}

void SetClockForTesting(std::function<Clock::time_point()> clock) {
  std::lock_guard lock(clockMutex);
  testClock = std::move(clock);
}

// Wraps to 0 after 2^32 ms, about 49.7 days. Unsigned subtraction still gives the right span: 5 -
// 0xFFFFFFFB is 10.
uint32_t GetTickCount() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count());
}

}  // namespace zentrel::ui
