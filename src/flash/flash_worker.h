// The programming run on its own thread: a worker thread sends the programming
// request, and the interface thread keeps dispatching the main window's messages and
// moving the progress bar on a timer of its own until the worker is done.
#pragma once

#include <cstdint>

#include "records/page_context.h"
#include "platform/host/sync_event.h"

namespace zentrel {

// The worker's end, an auto-reset event created once per process, not signalled at
// start: set once the request and its read-back have returned.
extern platform::AutoResetEvent workerFinishedEvent;

// The result of the programming request and of the read-back after it (1 when both
// succeeded, else 0). The worker writes it before it sets workerFinishedEvent; the
// interface thread reads it after that event.
extern uint32_t programResult;

// The first of SIGINT, SIGTERM and SIGHUP that came while the ROM was being written
// (0: none). Held until the write was over; the sequence then ends after reporting its
// result, with no further question and no restart.
extern int heldSignal;

// Progress bar positions of the end of a programming run.
namespace progress {
constexpr int kRangeEnd = 20000;
constexpr int kNearlyDone = 16000;
// Pumping after each of the two final jumps: the person at the window sees the bar
// stand nearly full, then full, before the progress dialog is hidden.
constexpr uint32_t kEndPhaseMs = 1500;
// The bar's timer: one step every kStepMs (20 a second), which is also the longest a
// window's input waits while the interface thread sleeps on the worker's end.
constexpr uint32_t kStepMs = 50;
// A silent run has no bar: its idle passes look at the thread's messages this often.
constexpr uint32_t kSilentPauseMs = 50;
}  // namespace progress

// Starts the worker thread and waits for it: one message per pass, and a pass that
// dispatched nothing sleeps on the worker's end for at most kStepMs (kSilentPauseMs in
// a silent run), so that the thread wakes the moment the worker is done. Unless
// silent: the bar starts at 0, steps once every kStepMs, then jumps to 16000 and 20000
// with kEndPhaseMs of pumping after each. RunOptions.programmingActive is 1 for the
// whole call, and for as long the ending signals are held and the system is kept from
// sleeping.
void RunFlashWorker(GeneralPageContext& page);

}  // namespace zentrel
