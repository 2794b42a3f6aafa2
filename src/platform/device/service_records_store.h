// The file of the service records in a system root, read and replaced under its lock.
// Every call of the service manager takes the lock and reads the records; on Linux the
// lock file stays open for the run, and the records stay in memory while the file is
// the one last read or written (every writer replaces it whole, by a rename).
#pragma once

#include <cstddef>
#include <string>

#include "platform/files/atomic_file.h"

namespace zentrel::platform {

// The lock of one system root's records (a folder with a trailing '/'), for the life
// of the object; other processes and the other threads of this one wait for it.
class ServiceStoreLock {
 public:
  explicit ServiceStoreLock(std::string root);
  ~ServiceStoreLock();
  ServiceStoreLock(const ServiceStoreLock&) = delete;
  ServiceStoreLock& operator=(const ServiceStoreLock&) = delete;

  // False with the system error code (errno) when the lock was not taken.
  bool Held() const { return held_; }
  int Error() const { return error_; }

  // The records file's text, read as ReadWholeFile reads it (at most maxBytes); errno
  // set when Failed. Only while Held.
  ReadResult Read(std::string* text, size_t maxBytes);
  // Replaces the file with text, left to the system to write back
  // (Durability::ProcessCrash); false with errno set. Only while Held.
  bool Write(const std::string& text);

 private:
  std::string root_;
  int descriptor_ = -1;
  int error_ = 0;
  bool held_ = false;
};

// How many times the records were read from the file rather than from memory, for tests.
size_t ServiceRecordReadsForTesting();

}  // namespace zentrel::platform
