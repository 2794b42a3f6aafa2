// The programming run on its own thread: a worker thread sends the programming
// request, a pump thread beats a heartbeat, and the interface thread keeps dispatching
// the main window's messages and moving the progress bar until the worker is done.
#pragma once

#include <cstdint>

#include "records/page_context.h"
#include "platform/host/sync_event.h"

namespace zentrel {

// The three auto-reset events, created once per process, not signalled at start.
extern platform::AutoResetEvent programDoneEvent;     // worker -> pump thread: the request returned
extern platform::AutoResetEvent heartbeatEvent;       // pump thread -> interface thread: step the bar
extern platform::AutoResetEvent workerFinishedEvent;  // worker -> interface thread: leave the wait

// The result of the programming request and of the read-back after it (1 when both
// succeeded, else 0). The worker writes it before it sets programDoneEvent; the
// interface thread reads it after workerFinishedEvent.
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
constexpr uint32_t kSilentPauseMs = 20;   // longest pause of a silent run's idle pass
constexpr uint32_t kWindowPauseMs = 10;   // longest pause of an idle pass with a window
}  // namespace progress

// Starts the pump and the worker thread and waits for the worker by polling, one
// message and one heartbeat per pass; a pass that dispatched nothing pauses on the
// worker's end for at most kWindowPauseMs (kSilentPauseMs in a silent run). Unless silent: the bar starts at 0,
// steps once per heartbeat, then jumps to 16000 and 20000 with 1500 ms of pumping after
// each. RunOptions.programmingActive is 1 for the whole call, and for as long the
// ending signals are held and the system is kept from sleeping.
void RunFlashWorker(GeneralPageContext& page);

}  // namespace zentrel
