// Auto-reset events and the replaceable millisecond clock.
#include "platform/host/sync_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "records/run_state.h"
#include "support/manual_clock.h"

namespace zentrel::platform {
namespace {

class SyncEventTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunState(); }
};

TEST_F(SyncEventTest, StartsAsToldAndEachSetIsSeenOnce) {
  AutoResetEvent clear;
  EXPECT_FALSE(clear.Wait(0));
  AutoResetEvent signalled(true);
  EXPECT_TRUE(signalled.Wait(0));
  EXPECT_FALSE(signalled.Wait(0)) << "a successful wait consumes the signal";

  // The event holds one signal and not a count: two calls to Set let one wait through, and the
  // second wait fails.
  clear.Set();
  clear.Set();  // a second Set on a signalled event adds nothing
  EXPECT_TRUE(clear.Wait(0));
  EXPECT_FALSE(clear.Wait(0));
}

TEST_F(SyncEventTest, ResetClearsAPendingSignal) {
  AutoResetEvent event;
  event.Set();
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
  event.Reset();  // resetting a clear event is harmless
  EXPECT_FALSE(event.Wait(0));
}

TEST_F(SyncEventTest, FiniteWaitWithoutASignalGivesUp) {
  AutoResetEvent event;
  EXPECT_FALSE(event.Wait(1));
}

TEST_F(SyncEventTest, DataWrittenBeforeSetIsSeenAfterTheWait) {
  AutoResetEvent ready;
  AutoResetEvent done;
  int payload = 0;  // deliberately not atomic: the events order the accesses
  std::thread writer([&] {
    payload = 42;
    ready.Set();
    // Holds the writer back until the 42 has been checked; without it the write of 43 would race
    // with that read.
    done.Wait(INFINITE);
    payload = 43;
    ready.Set();
  });
  while (!ready.Wait(0)) std::this_thread::yield();
  EXPECT_EQ(payload, 42);
  done.Set();
  EXPECT_TRUE(ready.Wait(INFINITE));
  EXPECT_EQ(payload, 43);
  writer.join();
}

// Set may run before the other thread has reached Wait. Both orders must pass, because the signal
// stays until a wait consumes it.
TEST_F(SyncEventTest, InfiniteWaitWakesOnSetFromAnotherThread) {
  AutoResetEvent event;
  std::atomic<bool> woke{false};
  std::thread waiter([&] { woke = event.Wait(INFINITE); });
  event.Set();
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_FALSE(event.Wait(0));
}

TEST_F(SyncEventTest, InstalledClockAnswersTickCountAndSleep) {
  // The start lies 16 ms below the wrap, so after 40 ms the count is 24. Unsigned subtraction
  // still gives 24 - 0xFFFFFFF0 = 40, though the count itself is now smaller than at the start.
  testing::ManualClock clock(0xFFFFFFF0u);  // just before the wrap
  TickClock* previous = SetTickClockForTesting(&clock);
  const uint32_t start = GetTickCount();
  Sleep(40);
  EXPECT_EQ(GetTickCount() - start, 40u) << "differences hold across the wrap";
  EXPECT_LT(GetTickCount(), start);
  // The clock is installed by address, so the previous one must be back before this local object
  // goes. The call returns the clock it replaces.
  EXPECT_EQ(SetTickClockForTesting(previous), &clock);
}

TEST_F(SyncEventTest, SystemClockNeverRunsBackwards) {
  const uint32_t first = GetTickCount();
  Sleep(2);
  EXPECT_GE(GetTickCount() - first, 2u);
  // A step backwards would pass the check above, since -1 reads as 0xFFFFFFFF in unsigned
  // arithmetic. The upper bound of half the range catches it.
  EXPECT_LT(GetTickCount() - first, 0x80000000u);
}

}  // namespace
}  // namespace zentrel::platform
