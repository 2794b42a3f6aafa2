// The programming run's threads: the result handed over through the events, the bar
// stepping while the request runs, and the end phase of an interactive run.
#include "flash/flash_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "flash_fixture.h"

namespace zentrel::flashtest {
namespace {

class FlashWorkerTest : public FlashFixture {
 protected:
  const std::vector<ProgressCall>& Calls() const { return page.recordingProgress.calls; }
  std::vector<ProgressCall>::const_iterator FindPos(int position) const {
    return std::find(Calls().begin(), Calls().end(), ProgressCall{"pos", position});
  }
  // The request is held until a first message has run; that message notes
  // programmingActive and queues a second that notes it again, later in the wait or
  // in the end phase.
  void SeeProgrammingActiveFromTwoMessages(std::vector<int>& seen) {
    firmware.script.duringProgramming = [this] { WaitUntil([this] { return released_.load(); }); };
    page.messages.push_back([this, &seen] {
      seen.push_back(RunOptions.programmingActive);
      released_ = true;
      page.messages.push_back([&seen] { seen.push_back(RunOptions.programmingActive); });
    });
  }

 private:
  std::atomic<bool> released_{false};
};

TEST_F(FlashWorkerTest, ResultOfTheRequestReachesTheInterfaceThread) {
  for (const Mode mode : {Mode::Interactive, Mode::Silent}) {
    for (const bool succeeds : {true, false}) {
      ApplyMode(mode);
      firmware.script.programSucceeds = succeeds;
      programResult = succeeds ? 0 : 1;
      RunFlashWorker(page);
      EXPECT_EQ(programResult, succeeds ? 1u : 0u) << ModeName(mode);
      EXPECT_EQ(RunOptions.programmingActive, 0);
    }
  }
  EXPECT_EQ(firmware.Count("program"), 4);
}

TEST_F(FlashWorkerTest, BarStepsWhileTheRequestIsStillRunning) {
  std::atomic<bool> sawSteps{false};
  firmware.script.duringProgramming = [&] {
    sawSteps = WaitUntil([&] { return page.recordingProgress.steps.load() >= 5; });
  };

  RunFlashWorker(page);

  ASSERT_TRUE(sawSteps) << "the interface thread stepped the bar while the worker waited";
  ASSERT_FALSE(Calls().empty());
  EXPECT_EQ(Calls().front(), (ProgressCall{"pos", 0}));
  const auto nearlyDone = FindPos(progress::kNearlyDone);
  ASSERT_NE(nearlyDone, Calls().end());
  EXPECT_GE(std::count(Calls().begin(), nearlyDone, ProgressCall{"step", 0}), 5);
  // Every step is followed by a repaint of the bar, and the page is repainted with it.
  for (auto call = Calls().begin(); call != nearlyDone; ++call) {
    if (call->what == "step") {
      ASSERT_NE(call + 1, Calls().end());
      EXPECT_EQ(*(call + 1), (ProgressCall{"repaint", 0}));
    }
  }
  EXPECT_GE(page.pageRepaints, 5);
}

// The bar moves on the interface's own timer: a thread that never runs out of messages
// (each takes half a step's time and queues the next) still steps it, once per step's
// time and not once per message.
TEST_F(FlashWorkerTest, AStreamOfMessagesStillStepsTheBarOnItsTimer) {
  std::atomic<bool> released{false};
  std::atomic<int> handled{0};
  std::function<void()> busy = [&] {
    ++handled;
    clock.Sleep(progress::kStepMs / 2);
    if (page.recordingProgress.steps.load() >= 5) released = true;
    if (!released) page.messages.push_back(busy);
  };
  page.messages.push_back(busy);
  firmware.script.duringProgramming = [&] { WaitUntil([&] { return released.load(); }); };

  RunFlashWorker(page);

  ASSERT_TRUE(released) << "the bar stood still while messages kept coming";
  // One step per two messages; a wait or two after the last one may add theirs.
  EXPECT_GE(handled.load(), 10);
  EXPECT_LE(page.recordingProgress.steps.load(), handled.load() / 2 + 2);
}

TEST_F(FlashWorkerTest, InteractiveRunEndsWithTwoJumpsEachFollowedByPumping) {
  RunFlashWorker(page);
  const uint32_t returnedAt = clock.Now();

  const auto nearlyDone = FindPos(progress::kNearlyDone);
  const auto done = FindPos(progress::kRangeEnd);
  ASSERT_NE(nearlyDone, Calls().end());
  ASSERT_NE(done, Calls().end());
  ASSERT_EQ(done, nearlyDone + 1) << "nothing but pumping between the jumps";
  EXPECT_EQ(done + 1, Calls().end()) << "the jump to 20000 is the last call";
  // More than 1500 ms of the clock, all of it spent pumping the main window.
  EXPECT_GT(static_cast<uint32_t>(done->tick - nearlyDone->tick), progress::kEndPhaseMs);
  EXPECT_GT(static_cast<uint32_t>(returnedAt - done->tick), progress::kEndPhaseMs);
  EXPECT_GT(done->pumpsBefore, nearlyDone->pumpsBefore);
  EXPECT_GT(page.pumps, done->pumpsBefore);
  EXPECT_EQ(page.mainWindowPumps, page.pumps) << "only the main window's messages are taken";
}

TEST_F(FlashWorkerTest, SilentRunHasNoBarAndNoEndPhase) {
  RunOptions.silent = 1;
  std::atomic<bool> pumped{false};
  page.messages.push_back([&] { pumped = true; });
  firmware.script.duringProgramming = [&] { WaitUntil([&] { return pumped.load(); }); };

  RunFlashWorker(page);

  EXPECT_TRUE(pumped) << "the thread's messages are dispatched while waiting";
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(page.pageRepaints, 0);
  EXPECT_GE(page.pumps, 1);
  EXPECT_EQ(page.mainWindowPumps, 0) << "no filter window in a silent run";
}

TEST_F(FlashWorkerTest, RemoteRunMovesTheBarLikeAnInteractiveOne) {
  RunOptions.remote = 1;
  RunFlashWorker(page);
  EXPECT_NE(FindPos(0), Calls().end());
  EXPECT_NE(FindPos(progress::kNearlyDone), Calls().end());
  EXPECT_NE(FindPos(progress::kRangeEnd), Calls().end());
}

TEST_F(FlashWorkerTest, SignalsLeftFromEarlierRunsAreClearedFirst) {
  workerFinishedEvent.Set();
  std::atomic<bool> sawSteps{false};
  firmware.script.duringProgramming = [&] {
    sawSteps = WaitUntil([&] { return page.recordingProgress.steps.load() >= 3; });
  };

  RunFlashWorker(page);

  EXPECT_TRUE(sawSteps) << "a stale finish would have ended the wait before the request";
}

TEST_F(FlashWorkerTest, ProgrammingActiveForTheWholeWait) {
  std::vector<int> seen;
  SeeProgrammingActiveFromTwoMessages(seen);

  RunFlashWorker(page);

  EXPECT_EQ(seen, (std::vector<int>{1, 1}));
  EXPECT_EQ(RunOptions.programmingActive, 0);
}

// A silent run pauses only on passes that found nothing: every message still comes
// through while the request runs, with the run still marked as programming.
TEST_F(FlashWorkerTest, SilentRunStillDispatchesEveryMessageWhileWaiting) {
  RunOptions.silent = 1;
  std::vector<int> seen;
  SeeProgrammingActiveFromTwoMessages(seen);

  RunFlashWorker(page);

  EXPECT_EQ(seen, (std::vector<int>{1, 1}));
  EXPECT_EQ(programResult, 1u);
  EXPECT_EQ(RunOptions.programmingActive, 0);
  EXPECT_EQ(page.mainWindowPumps, 0);
}

}  // namespace
}  // namespace zentrel::flashtest
