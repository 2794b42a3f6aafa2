#include "platform/device/service_records_store.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/files/created_file.h"
#include "platform/files/file_identity.h"
#include "platform/files/file_lock.h"
#include "platform/files/read_only_descriptor.h"
#include "platform/files/read_only_file.h"
#include "platform/device/service_database.h"

namespace zentrel::platform {
namespace {

// The threads of this process share the lock file's descriptor, and with it its flock:
// they wait here, the whole locked section long.
std::mutex storeMutex;

// The lock file, open for the run. A process started by fork holds the descriptor of
// its parent (the same lock): it opens its own.
struct KeptLockFile {
  std::string path;
  int descriptor = -1;
  pid_t process = 0;
  // The file's status when its name was last seen to name it. Once that status was
  // last changed before the look, a rename or removal since would show in the file's
  // own status (its links, its change time): the name need not be looked at again.
  FileIdentity named;
  bool namedBeforeItsLastChange = false;
} lockFile;

// The records as last read or written, with a descriptor of that file held open: while
// it is open its inode cannot be given to another file, so a file at the name with the
// same identity is this one. Every writer replaces the file by a rename, never in place.
struct KeptRecords {
  std::string path;
  int descriptor = -1;
  FileIdentity identity;
  std::string text;
} kept;

size_t recordReads = 0;

void CloseKeptLockFile() {
  if (lockFile.descriptor >= 0) ::close(lockFile.descriptor);
  lockFile.descriptor = -1;
}

void ForgetRecords() {
  if (kept.descriptor >= 0) ::close(kept.descriptor);
  kept = KeptRecords{};
}

// Keeps the records of the file open at descriptor (which is then owned here).
void KeepRecords(const std::string& path, int descriptor, const FileIdentity& identity, const std::string& text) {
  ForgetRecords();
  kept = KeptRecords{path, descriptor, identity, text};
}

// The lock on the lock file at path, opened when not open yet. A lock file removed or
// replaced since it was opened keeps nobody out: then the one at the name is opened.
// The lock is taken before the name is trusted, so that a file replaced while this
// process waited for it is never the one locked.
// Notes that the name was seen, from `tick` on, to name the held file in the status held.
void NoteNamed(const struct stat& held, const timespec& tick) {
  lockFile.named = IdentityFrom(held);
  lockFile.namedBeforeItsLastChange = ChangedBefore(lockFile.named, tick);
}

// Whether the name still names the lock file held: told by the file's own status where
// it can be, else by a look at the name.
bool StillNamed(const std::string& path) {
  struct stat held {};
  if (::fstat(lockFile.descriptor, &held) != 0) return false;
  if (lockFile.namedBeforeItsLastChange && held.st_nlink > 0 && IdentityFrom(held) == lockFile.named) return true;
  const timespec tick = CoarseNow();
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino) return false;
  NoteNamed(held, tick);
  return true;
}

int LockTheFileAt(const std::string& path, int* error) {
  const pid_t process = ::getpid();
  if (lockFile.descriptor >= 0 && (lockFile.process != process || lockFile.path != path)) CloseKeptLockFile();
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (lockFile.descriptor < 0) {
      // The open looks at the name too: a file it finds that was last changed before
      // the open is the one at the name for as long as its status stays the same.
      const timespec tick = CoarseNow();
      const int descriptor = OpenRegularFileForWriting(path, WriteOpen::ReadWrite, 0644, error);
      if (descriptor < 0) return -1;
      lockFile = KeptLockFile{path, descriptor, process, FileIdentity{}, false};
      struct stat opened {};
      if (::fstat(descriptor, &opened) == 0) NoteNamed(opened, tick);
    }
    if (!LockKeptFile(lockFile.descriptor, path, error)) return -1;
    if (StillNamed(path)) return lockFile.descriptor;
    UnlockKeptFile(lockFile.descriptor);
    CloseKeptLockFile();
  }
  *error = EAGAIN;
  return -1;
}

}  // namespace

ServiceStoreLock::ServiceStoreLock(std::string root) : root_(std::move(root)) {
  storeMutex.lock();
  descriptor_ = LockTheFileAt(root_ + kServiceDatabaseLockFile, &error_);
  held_ = descriptor_ >= 0;
  if (!held_) storeMutex.unlock();
}

ServiceStoreLock::~ServiceStoreLock() {
  if (!held_) return;
  UnlockKeptFile(descriptor_);
  storeMutex.unlock();
}

ReadResult ServiceStoreLock::Read(std::string* text, size_t maxBytes) {
  const std::string path = root_ + kServiceDatabaseFile;
  // File times tick with the kernel's coarse clock: a file rewritten in place within the
  // tick of its read would keep every time as it was. A file read is kept only when it
  // was last changed before that tick.
  const timespec readStart = CoarseNow();
  // The records kept are still the file at the name while the held file keeps its link
  // and its identity: every writer replaces the file by a rename, which takes the link
  // from the one held. Its own status tells, without a look at the name.
  if (kept.descriptor >= 0 && kept.path == path && kept.text.size() <= maxBytes) {
    struct stat held {};
    if (::fstat(kept.descriptor, &held) == 0 && held.st_nlink > 0 && IdentityFrom(held) == kept.identity) {
      *text = kept.text;
      return ReadResult::Ok;
    }
  }
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) {
    ForgetRecords();
    if (errno != ENOENT && errno != ENOTDIR) return ReadWholeFile(path, text, maxBytes);
    text->clear();
    return ReadResult::Missing;
  }
  if (kept.descriptor >= 0 && kept.path == path && S_ISREG(named.st_mode) && IdentityFrom(named) == kept.identity &&
      kept.text.size() <= maxBytes) {
    *text = kept.text;
    return ReadResult::Ok;
  }
  ForgetRecords();
  ++recordReads;
  int code = 0;
  const int descriptor = OpenRegularFileForReading(path, FinalLink::Refuse, &code);
  if (descriptor < 0) {
    errno = code;
    text->clear();
    return code == ENOENT || code == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  }
  struct stat before {};
  struct stat after {};
  if (::fstat(descriptor, &before) != 0 || ReadWholeDescriptor(descriptor, text, maxBytes) != ReadResult::Ok ||
      ::fstat(descriptor, &after) != 0) {
    const int saved = errno;
    ::close(descriptor);
    text->clear();
    errno = saved;
    return ReadResult::Failed;
  }
  const FileIdentity identity = IdentityFrom(before);
  if (identity == IdentityFrom(after) && ChangedBefore(identity, readStart)) {
    KeepRecords(path, descriptor, identity, *text);
  } else {
    ::close(descriptor);
  }
  return ReadResult::Ok;
}

bool ServiceStoreLock::Write(const std::string& text) {
  const std::string path = root_ + kServiceDatabaseFile;
  ForgetRecords();
  if (!WriteFileAtomically(path, text, Durability::ProcessCrash)) return false;
  // The file at the name is the one just written: every writer holds the lock. Its
  // bytes are kept without reading them back.
  const int saved = errno;
  int code = 0;
  const int descriptor = OpenRegularFileForReading(path, FinalLink::Refuse, &code);
  struct stat info {};
  if (descriptor >= 0 && ::fstat(descriptor, &info) == 0 && static_cast<size_t>(info.st_size) == text.size()) {
    KeepRecords(path, descriptor, IdentityFrom(info), text);
  } else if (descriptor >= 0) {
    ::close(descriptor);
  }
  errno = saved;
  return true;
}

size_t ServiceRecordReadsForTesting() {
  std::lock_guard lock(storeMutex);
  return recordReads;
}

}  // namespace zentrel::platform
