#include "platform/files/path_lock.h"

#include <cstdio>
#include <cstring>

#include "platform/windows/win32_file.h"

namespace zentrel::platform {
namespace {

// The name of the lock of one file or folder: its volume and index, so that every
// spelling of the path (case, separators, a relative name) meets the same lock.
bool LockNameOf(const std::string& path, std::string* name, DWORD* error) {
  HANDLE file = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = ::GetLastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = ::GetFileInformationByHandle(file, &information);
  *error = known ? 0 : ::GetLastError();
  ::CloseHandle(file);
  if (!known) return false;
  char text[80];
  std::snprintf(text, sizeof text, "Global\\Zentrel.PathLock.%08lx.%08lx%08lx",
                static_cast<unsigned long>(information.dwVolumeSerialNumber),
                static_cast<unsigned long>(information.nFileIndexHigh),
                static_cast<unsigned long>(information.nFileIndexLow));
  *name = text;
  return true;
}

}  // namespace

// A semaphore of one count: unlike a mutex it belongs to no thread, so the lock may be
// given back from another thread than took it. The system removes the semaphore with
// its last handle, so a holder that ends, however it ends, leaves no lock behind.
bool PathLock::TryLock(const std::string& path, bool* busy, std::string* error) {
  *busy = false;
  if (descriptor_ >= 0) return true;
  std::string name;
  DWORD failure = 0;
  if (!LockNameOf(path, &name, &failure)) {
    *error = "cannot open " + path + " to lock it: " + std::strerror(win32::ErrnoOf(failure));
    return false;
  }
  HANDLE semaphore = ::CreateSemaphoreA(nullptr, 1, 1, name.c_str());
  if (!semaphore) {
    *error = "cannot lock " + path + ": " + std::strerror(win32::ErrnoOf(::GetLastError()));
    return false;
  }
  const DWORD waited = ::WaitForSingleObject(semaphore, 0);
  if (waited != WAIT_OBJECT_0) {
    ::CloseHandle(semaphore);
    *busy = waited == WAIT_TIMEOUT;
    *error = *busy ? path + " is being programmed by another process" : "cannot lock " + path;
    return false;
  }
  descriptor_ = reinterpret_cast<intptr_t>(semaphore);
  return true;
}

void PathLock::Unlock() {
  if (descriptor_ < 0) return;
  HANDLE semaphore = reinterpret_cast<HANDLE>(descriptor_);
  ::ReleaseSemaphore(semaphore, 1, nullptr);
  ::CloseHandle(semaphore);
  descriptor_ = -1;
}

}  // namespace zentrel::platform
