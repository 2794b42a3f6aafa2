#include "platform/files/unchanged_file_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/files/file_identity.h"
#include "platform/files/read_only_descriptor.h"
#include "platform/files/read_only_file.h"

namespace zentrel::platform {
namespace {

// A file read and kept, with a descriptor of it held open: while it is open its inode
// cannot be given to another file, so its own status tells whether the name still
// names it as it was, without looking the name up again. A file replaced by a rename or
// removed loses a link; one renamed away changes its change time; a rewrite changes its
// size or times.
struct KeptFile {
  int descriptor = -1;
  FileIdentity identity;
  nlink_t links = 0;
  std::string bytes;
};

std::mutex keptMutex;  // the worker thread reads settings too
std::map<std::string, KeptFile> keptFiles;
size_t fileReads = 0;

bool StillAsKept(const KeptFile& kept) {
  struct stat info {};
  return ::fstat(kept.descriptor, &info) == 0 && info.st_nlink == kept.links && IdentityFrom(info) == kept.identity;
}

void Forget(const std::string& path) {
  const auto kept = keptFiles.find(path);
  if (kept == keptFiles.end()) return;
  ::close(kept->second.descriptor);
  keptFiles.erase(kept);
}

}  // namespace

bool KeptFileIfUnchanged(const std::string& path, std::string* bytes) {
  std::lock_guard lock(keptMutex);
  const auto kept = keptFiles.find(path);
  if (kept == keptFiles.end() || !StillAsKept(kept->second)) return false;
  *bytes = kept->second.bytes;
  return true;
}

ReadResult ReadWholeFileUnlessUnchanged(const std::string& path, std::string* bytes, size_t maxBytes) {
  std::lock_guard lock(keptMutex);
  const auto kept = keptFiles.find(path);
  if (kept != keptFiles.end()) {
    if (StillAsKept(kept->second)) {
      // Readers of the same file may give different limits (machine.ini is read whole
      // and key by key): the kept bytes serve any limit they fit, a smaller one reads
      // again and is refused as a read would refuse it.
      if (kept->second.bytes.size() <= maxBytes) {
        *bytes = kept->second.bytes;
        return ReadResult::Ok;
      }
      ++fileReads;
      return ReadWholeFile(path, bytes, maxBytes);
    }
    Forget(path);
  }
  // File times tick with the kernel's coarse clock: a change within the tick of the
  // read would keep every time as it was. Only a file last changed before the tick
  // in which it is read can be kept (the next change then shows in its times).
  const timespec readStart = CoarseNow();
  ++fileReads;
  bytes->clear();
  int code = 0;
  const int descriptor = OpenRegularFileForReading(path, FinalLink::Refuse, &code);
  if (descriptor < 0) {
    errno = code;
    return code == ENOENT || code == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  }
  struct stat before {};
  struct stat after {};
  const bool statusBefore = ::fstat(descriptor, &before) == 0;
  const ReadResult result = ReadWholeDescriptor(descriptor, bytes, maxBytes);
  const int saved = errno;
  // A file that changed while it was read is not kept: the next call reads it again.
  if (result == ReadResult::Ok && statusBefore && ::fstat(descriptor, &after) == 0 && before.st_nlink > 0 &&
      before.st_nlink == after.st_nlink && IdentityFrom(before) == IdentityFrom(after) &&
      ChangedBefore(IdentityFrom(before), readStart)) {
    keptFiles[path] = KeptFile{descriptor, IdentityFrom(before), before.st_nlink, *bytes};
  } else {
    ::close(descriptor);
  }
  errno = saved;
  return result;
}

size_t FileReadsForTesting() {
  std::lock_guard lock(keptMutex);
  return fileReads;
}

}  // namespace zentrel::platform
