#include "platform/files/atomic_file.h"

#include "platform/files/descriptor_writes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/files/path_parts.h"
#include "platform/files/read_only_file.h"
#include "platform/files/refused_file.h"
#include "platform/files/unguessable_number.h"

namespace zentrel::platform {
namespace {

// Opens a fresh temporary file beside the target. O_EXCL with a name nobody else can
// guess keeps two writers (threads or processes) apart, and never opens a planted link.
int CreateTemporary(const std::string& path, std::string* temporaryPath) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = FolderOf(path) + "/." + BaseNameOf(path) + ".tmp-" +
                           std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temporaryPath = stem + std::to_string(counter++) + "-" + std::to_string(UnguessableNumber());
    // 0666 so that the umask decides, as for any newly created file.
    const int descriptor =
        ::open(temporaryPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

void SyncFolder(const std::string& path) {
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  ::fsync(folder);  // the rename is durable only with its folder; best effort
  ::close(folder);
}

}  // namespace

bool AtomicReplacement::Begin(const std::string& path, Contents contents) {
  Discard();
  if (path.empty() || path.back() == '/') {
    errno = EINVAL;
    return false;
  }
  // lstat: the name itself, never what a link there points to.
  struct stat old {};
  const bool exists = ::lstat(path.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    NoteRefusedFile(path, KindOfMode(old.st_mode));
    errno = S_ISLNK(old.st_mode) ? ELOOP : S_ISDIR(old.st_mode) ? EISDIR : kNotRegularFile;
    return false;
  }
  const int descriptor = CreateTemporary(path, &temporaryPath_);
  if (descriptor < 0) return false;
  if (contents == Contents::Program) {
    ::fchmod(descriptor, 0755);
  } else if (exists) {
    ::fchmod(descriptor, old.st_mode & 07777);
  }
  descriptor_ = descriptor;
  path_ = path;
  return true;
}

bool AtomicReplacement::Write(std::string_view bytes) {
  if (descriptor_ < 0) {
    errno = EBADF;
    return false;
  }
  return WriteAllTo(descriptor_, bytes);
}

bool AtomicReplacement::Commit(Durability durability) {
  if (descriptor_ < 0) {
    errno = EBADF;
    return false;
  }
  const bool flush = durability == Durability::PowerLoss;
  bool ok = !flush || ::fsync(descriptor_) == 0;
  int saved = errno;
  if (::close(descriptor_) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  descriptor_ = -1;
  if (ok && ::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    errno = saved;
    return false;
  }
  temporaryPath_.clear();
  if (flush) SyncFolder(path_);
  return true;
}

void AtomicReplacement::Discard() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!temporaryPath_.empty()) {
    const int saved = errno;
    ::unlink(temporaryPath_.c_str());
    errno = saved;
    temporaryPath_.clear();
  }
}

}  // namespace zentrel::platform
