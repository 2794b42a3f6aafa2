// A folder opened once and used through that opening for the rest of the run: the
// machine folder of the driver. Every file inside is reached relative to the open
// folder, never by looking its path up again, and no link is followed on the way, so a
// folder renamed, replaced or linked elsewhere meanwhile cannot turn a read or a write
// to another folder; StillAtPath tells whether the path still names it.
//
// On Windows the folder is held open without delete sharing, which keeps it from being
// renamed or removed while held: its path then keeps naming it, and the files inside
// are reached by path.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/atomic_file.h"
#include "platform/files/path_lock.h"

namespace zentrel::platform {

class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder() { Close(); }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Opens the folder at path (a link as its last name is refused); false with a reason
  // when it is missing, a link or no folder.
  bool Open(const std::string& path, std::string* error);
  void Close();
  bool IsOpen() const { return descriptor_ >= 0; }
  // The path it was opened at, with a trailing '/'.
  const std::string& Path() const { return path_; }

  // Whether the path still names this very folder: false once it was renamed away,
  // removed, or replaced by another folder or a link.
  bool StillAtPath() const;

  // A regular file inside, by a name relative to the folder: no link is followed and
  // nothing outside the folder is reached. As ReadWholeFile and ReadFileRange.
  ReadResult ReadFile(const std::string& name, std::string* bytes, size_t maxBytes) const;
  ReadResult ReadRange(const std::string& name, uint64_t offset, uint8_t* dest, size_t length,
                       uint64_t* fileSize) const;
  // As the free WriteFileAtomically, inside the folder: replaces the file with the
  // pieces, flushed with the folder (a reader sees the old file or the new one). What
  // stands at the name must be a regular file or nothing; its permission bits carry over.
  bool WriteFileAtomically(const std::string& name, std::span<const std::string_view> pieces) const;
  // Appends line and a line end in one write to the file inside (created when missing).
  bool AppendLine(const std::string& name, const std::string& line) const;

  // Exclusive use of the folder across processes, as PathLock gives it for its path.
  bool TryLock(bool* busy, std::string* error);
  void Unlock();
  // Shared use for a read, beside other readers: waits up to waitMs while another
  // process holds the exclusive lock, then false with a reason. Given back with Unlock;
  // never taken while this object holds the exclusive lock.
  bool LockShared(uint32_t waitMs, std::string* error);

 private:
  friend class HeldFile;
  friend class HeldFileReader;
  friend class PinnedFile;
  intptr_t descriptor_ = -1;  // a descriptor, or a handle on Windows
  std::string path_;
  bool locked_ = false;     // Linux: a flock on the descriptor
  PathLock windowsLock_;    // Windows: the lock of the folder's identity
};

}  // namespace zentrel::platform
