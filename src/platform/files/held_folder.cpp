/*
 * Holds one folder open and reaches the files in it through that descriptor, and supplies the free
 * steps that HeldFile and HeldFileReader also use. OpenBeneath is the way in for reads and
 * appends, and KeepIfRegular then decides whether the descriptor stays; an atomic write instead
 * creates a temporary file with openat and renames it over the name. The folder's locks are flocks
 * on its own descriptor, remembered in locked_, so Close unlocks before it closes.
 */
#include "platform/files/held_folder.h"

#include "platform/files/descriptor_writes.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/files/held_folder_open.h"
#include "platform/files/read_only_descriptor.h"
#include "platform/files/read_only_file.h"
#include "platform/files/unguessable_number.h"

namespace zentrel::platform {
namespace {

// A plain name for a file the folder itself holds (a temporary file goes beside it).
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A regular file inside for reading, blocking again once known to be regular.
int OpenForReading(int folder, const std::string& name, int* error) {
  const int descriptor = OpenBeneath(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, error);
  if (descriptor < 0) return -1;
  if (!KeepIfRegular(descriptor, error)) return -1;
  return descriptor;
}

// Only ENOENT counts as missing; a link, a folder or a refused permission is a failure.
ReadResult ResultOf(int code) { return code == ENOENT ? ReadResult::Missing : ReadResult::Failed; }

}  // namespace

int OpenBeneath(int folder, const std::string& name, int flags, mode_t mode, int* error) {
  flags |= O_CLOEXEC | O_NOFOLLOW;
  int descriptor = -1;
#ifdef SYS_openat2
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  // openat2 rejects a mode other than zero when nothing is to be created, so it is passed only
  // with O_CREAT.
  how.mode = (flags & O_CREAT) ? mode : 0;
  // These rules hold for each part of the name, while O_NOFOLLOW guards just the last: in "a/b" a
  // link at a is refused too.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  do {
    descriptor = static_cast<int>(::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how));
  } while (descriptor < 0 && errno == EINTR);
  // Only ENOSYS and EPERM lead on to the fallback; another error is the final answer, so a refused
  // link is not tried a second way.
  if (descriptor >= 0 || (errno != ENOSYS && errno != EPERM)) {
    if (descriptor < 0 && error) *error = errno;
    return descriptor;
  }
#endif
  // Without openat2 (an older kernel, or a filter that forbids it) only a plain name is
  // taken, and O_NOFOLLOW refuses a link there.
  if (!IsPlainName(name)) {
    if (error) *error = EXDEV;
    return -1;
  }
  do {
    descriptor = ::openat(folder, name.c_str(), flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0 && error) *error = errno;
  return descriptor;
}

bool KeepIfRegular(int descriptor, int* error) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    // A failed fstat leaves info zeroed, which is no folder, so it is reported as kNotRegularFile.
    if (error) *error = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
    ::close(descriptor);
    return false;
  }
  const int status = ::fcntl(descriptor, F_GETFL);
  // O_NONBLOCK was wanted only so that opening a FIFO could not hang. The other flags are written
  // back as read, which keeps O_APPEND for AppendLine.
  if (status >= 0 && (status & O_NONBLOCK)) ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
  return true;
}

bool SameFileAtPath(int descriptor, const std::string& path, bool folder) {
  std::string name = path;
  // "dir/" would follow a link at dir: the name itself is what is compared.
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat held {};
  struct stat named {};
  // lstat looks at the name itself, so a link there fails the kind test below even if it leads to
  // the held file.
  if (::fstat(descriptor, &held) != 0 || ::lstat(name.c_str(), &named) != 0) return false;
  if (folder ? !S_ISDIR(named.st_mode) : !S_ISREG(named.st_mode)) return false;
  // The open descriptor keeps its inode from being given to another file, so equal device and
  // inode numbers mean the same file.
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool LockDescriptor(int descriptor, const std::string& path, bool* busy, std::string* error) {
  *busy = false;
  int result;
  do {
    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  // Taken before the message is built, since building strings may change errno.
  const int code = errno;
  *busy = code == EWOULDBLOCK;
  *error = *busy ? path + " is being programmed by another process" : "cannot lock " + path + ": " + std::strerror(code);
  return false;
}

bool LockDescriptorShared(int descriptor, const std::string& path, uint32_t waitMs, std::string* error) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    // The try comes before the look at the clock, so a waitMs of 0 still gets one. With 25, tries
    // fall at about 0, 10, 20 and 30 ms, and the last one gives up.
    if (::flock(descriptor, LOCK_SH | LOCK_NB) == 0) return true;
    const int code = errno;
    if (code == EINTR) continue;
    if (code != EWOULDBLOCK) {
      *error = "cannot lock " + path + ": " + std::strerror(code);
      return false;
    }
    if (std::chrono::steady_clock::now() >= end) {
      *error = path + " is being programmed by another process";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool HeldFolder::Open(const std::string& path, std::string* error) {
  Close();
  path_ = path;
  if (path_.empty()) path_ = "./";
  // path_ ends in a slash so that HeldFile can append a name: "roms" becomes "roms/", an empty
  // path "./", and "/" stays. The open below uses the name without the slash, because with it a
  // link would be followed despite O_NOFOLLOW.
  if (path_.back() != '/') path_ += '/';
  std::string name = path_;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  int descriptor;
  do {
    descriptor = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    const int code = errno;
    struct stat info {};
    // With O_DIRECTORY a link can fail as ENOTDIR, like a plain file, so lstat tells the two
    // apart. code was saved first because lstat may change errno.
    const bool link = ::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    *error = "the machine folder " + name +
             (code == ENOENT ? " does not exist"
              : link         ? " is a symbolic link, which is not followed"
              : code == ENOTDIR ? " is not a folder"
                                : std::string(" cannot be opened: ") + std::strerror(code));
    return false;
  }
  descriptor_ = descriptor;
  return true;
}

void HeldFolder::Close() {
  Unlock();
  if (descriptor_ >= 0) ::close(static_cast<int>(descriptor_));
  descriptor_ = -1;
}

bool HeldFolder::StillAtPath() const {
  return descriptor_ >= 0 && SameFileAtPath(static_cast<int>(descriptor_), path_, true);
}

ReadResult HeldFolder::ReadFile(const std::string& name, std::string* bytes, size_t maxBytes) const {
  bytes->clear();
  int code = 0;
  const int descriptor = OpenForReading(static_cast<int>(descriptor_), name, &code);
  if (descriptor < 0) return ResultOf(code);
  const ReadResult result = ReadWholeDescriptor(descriptor, bytes, maxBytes);
  const int saved = errno;  // the caller tells a file past its limit (EFBIG) by it
  ::close(descriptor);
  errno = saved;
  return result;
}

ReadResult HeldFolder::ReadRange(const std::string& name, uint64_t offset, uint8_t* dest, size_t length,
                                 uint64_t* fileSize) const {
  int code = 0;
  const int descriptor = OpenForReading(static_cast<int>(descriptor_), name, &code);
  if (descriptor < 0) return ResultOf(code);
  uint64_t size = 0;
  bool ok = DescriptorSize(descriptor, &size);
  // Set before the range is checked, so the caller learns the size even when the range does not
  // fit.
  if (ok && fileSize) *fileSize = size;
  // Subtracting after the first test cannot wrap, while offset + length could. With size 100,
  // offset 90 and length 20, 20 is more than the 10 left and the read fails.
  ok = ok && offset <= size && length <= size - offset;
  size_t done = 0;
  while (ok && done < length) {
    const ssize_t got = ::pread(descriptor, dest + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes means the file shrank after its size was taken; dest may be partly filled by
    // then.
    if (got <= 0) ok = false;
    else done += static_cast<size_t>(got);
  }
  ::close(descriptor);
  return ok ? ReadResult::Ok : ReadResult::Failed;
}

bool HeldFolder::WriteFileAtomically(const std::string& name, std::span<const std::string_view> pieces) const {
  const int folder = static_cast<int>(descriptor_);
  if (folder < 0 || !IsPlainName(name)) {
    errno = EINVAL;
    return false;
  }
  struct stat old {};
  const bool exists = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    errno = S_ISLNK(old.st_mode) ? ELOOP : S_ISDIR(old.st_mode) ? EISDIR : kNotRegularFile;
    return false;
  }
  // O_EXCL with a name nobody else can guess keeps two writers apart and never opens a
  // planted link.
  static std::atomic<unsigned> counter{0};
  std::string temporary;
  int descriptor = -1;
  for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
    temporary = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                std::to_string(UnguessableNumber());
    descriptor = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // Only a name already taken is worth another try, with a new counter and number, up to 16
    // times.
    if (descriptor < 0 && errno != EEXIST) return false;
  }
  if (descriptor < 0) return false;
  // The umask trims the mode given to openat but not this one, so the old file's bits arrive
  // unchanged.
  if (exists) ::fchmod(descriptor, old.st_mode & 07777);
  bool ok = true;
  for (std::string_view piece : pieces) ok = ok && WriteAllTo(descriptor, piece);
  // The bytes must reach the disk before the rename, or a crash could leave the name on an
  // incomplete file.
  ok = ok && ::fsync(descriptor) == 0;
  int saved = errno;
  // The first failure is the one reported: an error from close counts only if the writes and the
  // flush went well.
  if (::close(descriptor) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlinkat(folder, temporary.c_str(), 0);
    // unlinkat may have changed errno, and the caller should see why the write failed.
    errno = saved;
    return false;
  }
  ::fsync(folder);  // the rename is durable only with its folder
  return true;
}

bool HeldFolder::AppendLine(const std::string& name, const std::string& line) const {
  int code = 0;
  const int descriptor = OpenBeneath(static_cast<int>(descriptor_), name,
                                     O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY, 0644, &code);
  if (descriptor < 0 || !KeepIfRegular(descriptor, &code)) return false;
  // O_APPEND puts the write at the end as one piece; a short write is finished.
  bool ok = WriteAllTo(descriptor, line + "\n");
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(descriptor) != 0) ok = false;
  return ok;
}

bool HeldFolder::TryLock(bool* busy, std::string* error) {
  *busy = false;
  if (locked_) return true;
  if (descriptor_ < 0) {
    *error = "the machine folder is not open";
    return false;
  }
  locked_ = LockDescriptor(static_cast<int>(descriptor_), path_, busy, error);
  return locked_;
}

void HeldFolder::Unlock() {
  if (!locked_) return;
  ::flock(static_cast<int>(descriptor_), LOCK_UN);
  locked_ = false;
}

bool HeldFolder::LockShared(uint32_t waitMs, std::string* error) {
  if (locked_) return true;
  if (descriptor_ < 0) {
    *error = "the machine folder is not open";
    return false;
  }
  // After a timeout locked_ stays false, so a later Unlock or Close has nothing to release.
  locked_ = LockDescriptorShared(static_cast<int>(descriptor_), path_, waitMs, error);
  return locked_;
}

}  // namespace zentrel::platform
