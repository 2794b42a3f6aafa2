#include "platform/files/file_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <thread>

#include "platform/files/created_file.h"
#include "platform/files/refused_file.h"

namespace zentrel::platform {
namespace {

std::mutex givenUpLock;
std::set<std::string>& GivenUp() {
  static std::set<std::string> paths;
  return paths;
}

bool GaveUpOn(const std::string& path) {
  const std::lock_guard<std::mutex> hold(givenUpLock);
  return GivenUp().count(path) != 0;
}

void NoteGaveUp(const std::string& path) {
  const std::lock_guard<std::mutex> hold(givenUpLock);
  GivenUp().insert(path);
}

}  // namespace

bool LockKeptFile(int descriptor, const std::string& path, int* error, std::chrono::milliseconds wait) {
  // A lock this run already gave up on is tried once more, not waited for again: the
  // service steps and their retries would otherwise add up to minutes.
  if (GaveUpOn(path)) wait = std::chrono::milliseconds{0};
  // flock has no time-out of its own: try, then sleep a little longer each round, so
  // that an uncontended lock costs one call and a held one a few dozen.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      errno = EWOULDBLOCK;
      NoteRefusedFile(path, RefusedKind::HeldElsewhere);
      NoteGaveUp(path);
      break;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds{50});
  }
  if (error) *error = errno;
  return false;
}

void UnlockKeptFile(int descriptor) {
  if (descriptor >= 0) ::flock(descriptor, LOCK_UN);
}

int TakeFileLock(const std::string& path, int* error, std::chrono::milliseconds wait) {
  int code = 0;
  const int descriptor = OpenRegularFileForWriting(path, WriteOpen::ReadWrite, 0644, &code);
  if (descriptor < 0) {
    if (error) *error = code;
    return -1;
  }
  if (LockKeptFile(descriptor, path, &code, wait)) return descriptor;
  ::close(descriptor);
  if (error) *error = code;
  return -1;
}

void ReleaseFileLock(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);  // releases the flock
}

}  // namespace zentrel::platform
