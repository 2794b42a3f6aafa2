#include "platform/unchanged_file_cache.h"

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <mutex>

namespace zentrel::platform {
namespace {

// What tells one state of a file from another without reading it: a replacement
// (a new inode), a rewrite (size, modification or change time) or another device.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

struct KeptFile {
  FileIdentity identity;
  std::string bytes;
};

std::mutex keptMutex;  // the worker thread reads settings too
std::map<std::string, KeptFile> keptFiles;
size_t fileReads = 0;

// False when the path names no regular file (then nothing is kept for it).
bool IdentityOf(const std::string& path, FileIdentity* identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *identity = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  return true;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

ReadResult ReadWholeFileUnlessUnchanged(const std::string& path, std::string* bytes, size_t maxBytes) {
  std::lock_guard lock(keptMutex);
  // File times tick with the kernel's coarse clock: a change within the tick of the
  // read would keep every time as it was. Only a file last changed before the tick
  // in which it is read can be kept (the next change then shows in its times).
  timespec readStart{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &readStart);
  FileIdentity before;
  if (!IdentityOf(path, &before)) {
    keptFiles.erase(path);
    ++fileReads;
    return ReadWholeFile(path, bytes, maxBytes);
  }
  const auto kept = keptFiles.find(path);
  // Readers of the same file may give different limits (machine.ini is read whole and
  // key by key): the kept bytes serve any limit they fit, a smaller one reads again
  // and is refused as a read would refuse it.
  if (kept != keptFiles.end() && kept->second.identity == before && kept->second.bytes.size() <= maxBytes) {
    *bytes = kept->second.bytes;
    return ReadResult::Ok;
  }
  ++fileReads;
  const ReadResult result = ReadWholeFile(path, bytes, maxBytes);
  FileIdentity after;
  // A file that changed while it was read is not kept: the next call reads it again.
  if (result == ReadResult::Ok && IdentityOf(path, &after) && after == before &&
      Before(before.changed, readStart) && Before(before.modified, readStart)) {
    keptFiles[path] = KeptFile{before, *bytes};
  } else {
    keptFiles.erase(path);
  }
  return result;
}

size_t FileReadsForTesting() {
  std::lock_guard lock(keptMutex);
  return fileReads;
}

}  // namespace zentrel::platform
