#include "platform/file_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/created_file.h"
#include "platform/refused_file.h"

namespace zentrel::platform {

int TakeFileLock(const std::string& path, int* error, std::chrono::milliseconds wait) {
  int code = 0;
  const int descriptor = OpenRegularFileForWriting(path, WriteOpen::ReadWrite, 0644, &code);
  if (descriptor < 0) {
    if (error) *error = code;
    return -1;
  }
  // flock has no time-out of its own: try, then sleep a little longer each round, so
  // that an uncontended lock costs one call and a held one a few dozen.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return descriptor;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      errno = EWOULDBLOCK;
      NoteRefusedFile(path, RefusedKind::HeldElsewhere);
      break;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds{100});
  }
  code = errno;
  ::close(descriptor);
  if (error) *error = code;
  return -1;
}

}  // namespace zentrel::platform
