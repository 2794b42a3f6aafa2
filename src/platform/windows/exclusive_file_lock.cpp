/*
 * Holds an exclusive lock on a file until Release or the end of the object; the open handle is
 * kept in descriptor_, where -1 means no lock is held.
 */
#include "platform/exclusive_file_lock.h"

#include <windows.h>

namespace zentrel::platform {

ExclusiveFileLock::~ExclusiveFileLock() { Release(); }

// A byte-range lock on the file's first byte; the system drops it with the last handle.
bool ExclusiveFileLock::Acquire(const std::string& path, int* error) {
  // A lock already held is given up first, so a failed Acquire leaves the object holding nothing.
  Release();
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (error) *error = static_cast<int>(::GetLastError());
    return false;
  }
  OVERLAPPED whole{};
  // Without LOCKFILE_FAIL_IMMEDIATELY this waits until the present holder lets go.
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
    if (error) *error = static_cast<int>(::GetLastError());
    ::CloseHandle(file);
    return false;
  }
  descriptor_ = reinterpret_cast<intptr_t>(file);
  return true;
}

void ExclusiveFileLock::Release() {
  if (descriptor_ == -1) return;
  HANDLE file = reinterpret_cast<HANDLE>(descriptor_);
  OVERLAPPED whole{};
  ::UnlockFileEx(file, 0, 1, 0, &whole);
  ::CloseHandle(file);
  descriptor_ = -1;
}

}  // namespace zentrel::platform
