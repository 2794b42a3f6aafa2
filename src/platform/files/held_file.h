// A file opened once and used through that opening for the rest of the run: the chip
// image of flashrom's dummy programmer, which the library opens by a path of its own.
// AccessPath names this very opening, so the library reaches the file first opened
// whatever its name names later; StillAtPath tells whether the name still names it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/held_folder.h"
#include "platform/files/path_lock.h"

namespace zentrel::platform {

class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile() { Close(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Opens the regular file at path, read-write: an absolute path (a link as its last
  // name refused), or a name inside folder (no link followed, nothing outside reached).
  // False with a reason when it is missing, a link or no regular file.
  bool Open(const HeldFolder& folder, const std::string& path, std::string* error);
  void Close();
  bool IsOpen() const { return descriptor_ >= 0; }
  // The path as given, made absolute.
  const std::string& Path() const { return path_; }
  // A path by which another library opens this very file (/proc/self/fd/N on Linux).
  std::string AccessPath() const;
  // Whether the path still names this very file (not another, not a link).
  bool StillAtPath() const;
  // The file's size now; false when the system cannot say.
  bool Size(uint64_t* size) const;

  // Exclusive use of the file across processes, as PathLock gives it for its path.
  bool TryLock(bool* busy, std::string* error);
  void Unlock();
  // Shared use for a read, beside other readers: waits up to waitMs while another
  // process holds the exclusive lock, then false with a reason. Given back with Unlock;
  // never taken while this object holds the exclusive lock.
  bool LockShared(uint32_t waitMs, std::string* error);

 private:
  intptr_t descriptor_ = -1;  // a descriptor, or a handle on Windows
  std::string path_;
  bool locked_ = false;     // Linux: a flock on the descriptor
  PathLock windowsLock_;    // Windows: the lock of the file's identity
};

}  // namespace zentrel::platform
