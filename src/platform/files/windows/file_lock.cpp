#include "platform/files/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <thread>

#include "platform/files/refused_file.h"

#include <windows.h>

namespace zentrel::platform {

// A byte-range lock on the file's first byte, tried with a growing pause until the
// wait runs out. The descriptor wraps the handle: closing it drops the lock.
int TakeFileLock(const std::string& path, int* error, std::chrono::milliseconds wait) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (error) *error = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    OVERLAPPED first{};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) {
      const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR);
      if (descriptor >= 0) return descriptor;
      break;
    }
    if (::GetLastError() != ERROR_LOCK_VIOLATION) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      NoteRefusedFile(path, RefusedKind::HeldElsewhere);
      ::CloseHandle(file);
      if (error) *error = EWOULDBLOCK;
      return -1;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds{50});
  }
  ::CloseHandle(file);
  if (error) *error = EIO;
  return -1;
}

void ReleaseFileLock(int descriptor) {
  if (descriptor >= 0) ::_close(descriptor);  // closes the handle, which drops the lock
}

}  // namespace zentrel::platform
