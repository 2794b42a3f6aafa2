// What tells one state of a file or folder from another without reading it: another
// file (device and inode), or a rewrite (size, modification and change times). For the
// readers that keep what they read while it stays the same.
#pragma once

#include <sys/stat.h>

#include <ctime>

namespace zentrel::platform {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool SameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  bool operator==(const FileIdentity& other) const {
    return SameFile(other) && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

inline FileIdentity IdentityFrom(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The kernel's coarse clock, which file times tick with, as a read begins.
inline timespec CoarseNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

// True when both times of the file lie before `tick`: a change within the tick of a
// read would keep every time as it was, so only such a file can be kept (its next change
// then shows in its times).
inline bool ChangedBefore(const FileIdentity& identity, const timespec& tick) {
  auto before = [&](const timespec& time) {
    return time.tv_sec < tick.tv_sec || (time.tv_sec == tick.tv_sec && time.tv_nsec < tick.tv_nsec);
  };
  return before(identity.changed) && before(identity.modified);
}

}  // namespace zentrel::platform
