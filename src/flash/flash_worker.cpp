#include "flash/flash_worker.h"

#include <system_error>
#include <thread>

#include "records/run_state.h"
#include "flash/flash_services.h"
#include "flash/verify_after_write.h"
#include "platform/host/held_signals.h"
#include "platform/host/sleep_lock.h"

namespace zentrel {

platform::AutoResetEvent workerFinishedEvent;
uint32_t programResult = 0;
int heldSignal = 0;

namespace {

// Sends the one programming request and reads the ROM back after it. It touches nothing
// but programResult, writeVerification and its event: the interface thread keeps
// running meanwhile.
void ProgrammingWorker() {
  // A write counts only once the ROM reads back as it should.
  const bool programmed = ActiveFlashServices().programFlashRom();
  programResult = programmed && VerifyAfterWrite() ? 1 : 0;
  // The interface thread may leave its wait at once.
  workerFinishedEvent.Set();
}

void StepTheBar(GeneralPageContext& page) {
  page.Progress().StepIt();
  page.Progress().Repaint();
  page.RepaintPage();
}

// The interface thread's wait for the worker: a waiting message if there is one, the
// bar's step whenever its timer is due, and a pass that dispatched nothing sleeps on
// the worker's end until the next step. A stream of messages still steps the bar on
// time; a silent run has no bar and looks at its messages less often.
void WaitForWorker(GeneralPageContext& page, bool silent) {
  uint32_t lastStep = platform::GetTickCount();
  while (!workerFinishedEvent.Wait(0)) {
    if (page.PumpOneMessage(!silent)) {
      if (!silent && platform::GetTickCount() - lastStep >= progress::kStepMs) {
        StepTheBar(page);
        lastStep = platform::GetTickCount();
      }
      continue;  // more may wait
    }
    if (workerFinishedEvent.Wait(silent ? progress::kSilentPauseMs : progress::kStepMs)) return;
    if (!silent) {
      StepTheBar(page);
      lastStep = platform::GetTickCount();
    }
  }
}

// Keeps the main window alive for more than `ms` milliseconds; input waits at most
// one step of the bar's timer.
void PumpMainWindowFor(GeneralPageContext& page, uint32_t ms) {
  const uint32_t start = platform::GetTickCount();
  while (platform::GetTickCount() - start <= ms) {
    if (!page.PumpOneMessage(true)) platform::Sleep(progress::kStepMs);
  }
}

// Starts the worker; false (with programResult 0) when the system gives no thread, in
// which case no request was sent.
bool StartWorker(std::thread& worker) {
  try {
    worker = std::thread(ProgrammingWorker);
  } catch (const std::system_error&) {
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
  writeVerification = WriteVerification{};

  // Held from before the worker starts until the end of the wait: the messages
  // dispatched meanwhile must not start a second request or touch the image buffer.
  RunOptions.programmingActive = 1;
  // Neither a signal nor the system's sleep may cut the write short.
  platform::SleepLock sleepLock;
  sleepLock.Take();
  platform::HoldEndingSignals();
  std::thread worker;
  if (StartWorker(worker)) {
    WaitForWorker(page, silent);
    worker.join();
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
