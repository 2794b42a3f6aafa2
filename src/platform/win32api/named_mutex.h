// A named mutex shared by every process of the same system root: an exclusive flock on
// SystemRoot() + name + ".lock". The kernel drops the lock when its holder ends, so a
// crashed holder never leaves it taken. On Windows it is the system's named mutex
// of that name.
#pragma once

#include <cstdint>
#include <string>

namespace zentrel::platform {

class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Opens (creating when needed) the lock file of the name, e.g. "Zentrel" ->
  // "Zentrel.lock". False, with LastError() set, when it cannot be opened or created,
  // or when the name is empty or holds a '/'.
  bool Create(const std::string& name);
  // Takes the lock without waiting; false while another holder has it.
  bool TryLock();
  void Unlock();
  void Close();

  bool IsLocked() const { return locked_; }
  const std::string& Path() const { return path_; }
  int LastError() const { return lastError_; }  // errno of the failed Create or TryLock

 private:
  intptr_t descriptor_ = -1;  // a descriptor, or a handle on Windows
  bool locked_ = false;
  int lastError_ = 0;
  std::string path_;
};

}  // namespace zentrel::platform
