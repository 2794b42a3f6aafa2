// Exclusive locks of the shared state files (registry.reg.lock, services.lock), taken
// with a bounded wait: another user holding one in a shared system root must not
// block a run for ever. The single-instance lock (named_mutex.h) does not wait at all.
#pragma once

#include <chrono>
#include <string>

namespace zentrel::platform {

// How long a run waits for a state file's lock before it gives up.
constexpr std::chrono::milliseconds kStateLockWait{5000};

// Opens (creating when needed, never through a link, never a FIFO) the lock file and
// takes an exclusive flock on it within `wait`. A descriptor that holds the lock (close
// it to release), or -1 with *error set: EWOULDBLOCK when the wait ran out (the lock
// file is then noted for the run's message), else the open's error. A lock the run
// already gave up on once is tried again without waiting.
int TakeFileLock(const std::string& path, int* error,
                 std::chrono::milliseconds wait = kStateLockWait);
// Gives a lock taken by TakeFileLock back and closes its descriptor.
void ReleaseFileLock(int descriptor);

// Linux: the same lock, with the same wait, on a lock file the caller keeps open for
// many locked sections (opened as TakeFileLock opens it); UnlockKeptFile gives it back
// and leaves the descriptor open. The threads of one process share the descriptor's
// lock, so the caller keeps them apart itself.
bool LockKeptFile(int descriptor, const std::string& path, int* error,
                  std::chrono::milliseconds wait = kStateLockWait);
void UnlockKeptFile(int descriptor);

}  // namespace zentrel::platform
