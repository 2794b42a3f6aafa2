// An exclusive lock on an existing file or folder (a machine folder, a chip image),
// shared by every process that locks the same path. The kernel drops it when its
// holder ends, so a crashed holder never leaves it taken. Nothing is created.
#pragma once

#include <cstdint>
#include <string>

namespace zentrel::platform {

class PathLock {
 public:
  PathLock() = default;
  ~PathLock() { Unlock(); }
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;

  // Takes the lock without waiting. False with a reason when the path cannot be opened
  // or another holder has it (*busy then true).
  bool TryLock(const std::string& path, bool* busy, std::string* error);
  void Unlock();
  bool IsLocked() const { return descriptor_ >= 0; }

 private:
  intptr_t descriptor_ = -1;  // a descriptor, or a handle on Windows
};

}  // namespace zentrel::platform
