#include "platform/files/unchanged_file_cache.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "platform/files/file_identity.h"

namespace zentrel::platform {
namespace {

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
  *identity = IdentityFrom(info);
  return true;
}

}  // namespace

ReadResult ReadWholeFileUnlessUnchanged(const std::string& path, std::string* bytes, size_t maxBytes) {
  std::lock_guard lock(keptMutex);
  // File times tick with the kernel's coarse clock: a change within the tick of the
  // read would keep every time as it was. Only a file last changed before the tick
  // in which it is read can be kept (the next change then shows in its times).
  const timespec readStart = CoarseNow();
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
  if (result == ReadResult::Ok && IdentityOf(path, &after) && after == before && ChangedBefore(before, readStart)) {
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
