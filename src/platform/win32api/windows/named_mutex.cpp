// The single-instance lock as a named mutex of the system: a holder that ends, however
// it ends, gives it up (the next owner sees it abandoned and takes it).
#include "platform/win32api/named_mutex.h"

#include <cerrno>
#include <mutex>
#include <set>

#include <windows.h>

namespace zentrel::platform {
namespace {

// A mutex is recursive for its owning thread; two objects of one process must still
// exclude each other as two processes do.
std::mutex heldMutex;
std::set<std::string> heldNames;

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

NamedMutex::~NamedMutex() { Close(); }

bool NamedMutex::Create(const std::string& name) {
  Close();
  if (name.empty() || name.find('\\') != std::string::npos) {
    lastError_ = EINVAL;
    return false;
  }
  HANDLE mutex = ::CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    lastError_ = static_cast<int>(::GetLastError());
    return false;
  }
  descriptor_ = reinterpret_cast<intptr_t>(mutex);
  path_ = name;
  lastError_ = 0;
  return true;
}

bool NamedMutex::TryLock() {
  if (descriptor_ == -1) {
    lastError_ = EBADF;
    return false;
  }
  if (locked_) return true;
  {
    std::lock_guard lock(heldMutex);
    if (heldNames.count(path_) != 0) {
      lastError_ = static_cast<int>(ERROR_ALREADY_EXISTS);
      return false;
    }
    const DWORD waited = ::WaitForSingleObject(AsHandle(descriptor_), 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      lastError_ = static_cast<int>(waited == WAIT_TIMEOUT ? ERROR_ALREADY_EXISTS : ::GetLastError());
      return false;
    }
    heldNames.insert(path_);
  }
  locked_ = true;
  return true;
}

void NamedMutex::Unlock() {
  if (descriptor_ != -1 && locked_) {
    ::ReleaseMutex(AsHandle(descriptor_));
    std::lock_guard lock(heldMutex);
    heldNames.erase(path_);
  }
  locked_ = false;
}

void NamedMutex::Close() {
  Unlock();
  // Closing the last handle of an owned mutex abandons it, which frees it as well.
  if (descriptor_ != -1) ::CloseHandle(AsHandle(descriptor_));
  descriptor_ = -1;
}

}  // namespace zentrel::platform
