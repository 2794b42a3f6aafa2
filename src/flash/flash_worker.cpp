#include "flash/flash_worker.h"

#include <system_error>
#include <thread>

#include "records/run_state.h"
#include "flash/flash_services.h"
#include "flash/verify_after_write.h"
#include "platform/host/held_signals.h"
#include "platform/host/sleep_lock.h"

namespace zentrel {

platform::AutoResetEvent programDoneEvent;
platform::AutoResetEvent heartbeatEvent;
platform::AutoResetEvent workerFinishedEvent;
uint32_t programResult = 0;
int heldSignal = 0;

namespace {

// Sends the one programming request and reads the ROM back after it. It touches nothing
// but programResult, writeVerification and the events: the interface thread keeps
// running meanwhile.
void ProgrammingWorker() {
  // A write counts only once the ROM reads back as it should.
  const bool programmed = ActiveFlashServices().programFlashRom();
  programResult = programmed && VerifyAfterWrite() ? 1 : 0;
  programDoneEvent.Set();
  // Nothing is left to do here: the interface thread may leave its wait at once.
  workerFinishedEvent.Set();
}

// The heartbeat: one beat per millisecond until the request has returned.
void HeartbeatPump() {
  while (!programDoneEvent.Wait(0)) {
    platform::Sleep(1);
    heartbeatEvent.Set();
  }
}

// One pass of the interface thread's waiting: a waiting message if there is one, and a
// heartbeat if one came. A pass that dispatched nothing pauses on the worker's end,
// which wakes it the moment the worker is done; a long request so keeps the interface
// thread to a few per cent of a core. Returns true when that pause saw the worker finish.
bool WaitPass(GeneralPageContext& page, bool silent) {
  const bool pumped = page.PumpOneMessage(!silent);
  const bool beat = heartbeatEvent.Wait(0);
  if (beat) {
    if (!silent) {
      page.Progress().StepIt();
      page.Progress().Repaint();
      page.RepaintPage();
    }
    heartbeatEvent.Reset();
  }
  if (pumped) return false;  // more may wait
  // A window gets its next look (input, a step of the bar) within the pause; a silent
  // run has no window and looks less often.
  return workerFinishedEvent.Wait(silent ? progress::kSilentPauseMs : progress::kWindowPauseMs);
}

// Keeps the main window alive for more than `ms` milliseconds.
void PumpMainWindowFor(GeneralPageContext& page, uint32_t ms) {
  const uint32_t start = platform::GetTickCount();
  while (platform::GetTickCount() - start <= ms) {
    if (!page.PumpOneMessage(true)) platform::Sleep(progress::kWindowPauseMs);
  }
}

// Starts both threads; false (with programResult 0) when the system gives no thread,
// in which case no request was sent and no thread is left running.
bool StartThreads(std::thread& pump, std::thread& worker) {
  try {
    pump = std::thread(HeartbeatPump);
  } catch (const std::system_error&) {
    programResult = 0;
    return false;
  }
  try {
    worker = std::thread(ProgrammingWorker);
  } catch (const std::system_error&) {
    programDoneEvent.Set();  // ends the pump
    pump.join();
    programResult = 0;
    return false;
  }
  return true;
}

}  // namespace

void RunFlashWorker(GeneralPageContext& page) {
  const bool silent = RunOptions.silent != 0;
  if (!silent) page.Progress().SetPos(0);
  workerFinishedEvent.Reset();
  heartbeatEvent.Reset();
  programDoneEvent.Reset();
  writeVerification = WriteVerification{};

  // Held from before the worker starts until the end of the wait: the messages
  // dispatched meanwhile must not start a second request or touch the image buffer.
  RunOptions.programmingActive = 1;
  // Neither a signal nor the system's sleep may cut the write short.
  platform::SleepLock sleepLock;
  sleepLock.Take();
  platform::HoldEndingSignals();
  std::thread pump;
  std::thread worker;
  if (StartThreads(pump, worker)) {
    while (!workerFinishedEvent.Wait(0) && !WaitPass(page, silent)) {
    }
    worker.join();
    pump.join();
    if (!silent) {
      page.Progress().SetPos(progress::kNearlyDone);
      PumpMainWindowFor(page, progress::kEndPhaseMs);
      page.Progress().SetPos(progress::kRangeEnd);
      PumpMainWindowFor(page, progress::kEndPhaseMs);
    }
  }
  heldSignal = platform::ReleaseEndingSignals();
  sleepLock.Release();
  RunOptions.programmingActive = 0;
}

}  // namespace zentrel
