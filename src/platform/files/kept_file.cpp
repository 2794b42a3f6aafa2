#include "platform/files/kept_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/files/path_parts.h"
#include "platform/files/unguessable_number.h"

namespace zentrel::platform {
namespace {

int OpenTemporary(const std::string& path, std::string* temporaryPath) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = FolderOf(path) + "/.partial-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temporaryPath = stem + std::to_string(counter++) + "-" + std::to_string(UnguessableNumber());
    const int descriptor =
        ::open(temporaryPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

bool WriteAll(int descriptor, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

// The new name is durable only once its folder is.
void SyncFolder(const std::string& path) {
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  ::fsync(folder);
  ::close(folder);
}

// Gives the temporary file its name unless that name exists. A file system without
// RENAME_NOREPLACE gets the same through a hard link, which never replaces either.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// A line that was not kept whole leaves nothing: the file is cut back to where the
// line began, unless another writer has appended after it meanwhile.
void TakeBackTail(int descriptor, ssize_t written) {
  const off_t end = ::lseek(descriptor, 0, SEEK_CUR);
  struct stat now {};
  if (end < written || ::fstat(descriptor, &now) != 0 || now.st_size != end) return;
  if (::ftruncate(descriptor, end - written) == 0) (void)::fsync(descriptor);
}

}  // namespace

bool CreateWholeFile(const std::string& path, std::string_view bytes, int* error, FolderFlush folderFlush) {
  if (path.empty() || path.back() == '/') {
    *error = EINVAL;
    return false;
  }
  std::string temporaryPath;
  const int descriptor = OpenTemporary(path, &temporaryPath);
  if (descriptor < 0) {
    *error = errno;
    return false;
  }
  bool ok = WriteAll(descriptor, bytes) && ::fsync(descriptor) == 0;
  int failure = ok ? 0 : errno;
  if (::close(descriptor) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && !RenameNoReplace(temporaryPath, path)) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temporaryPath.c_str());
    *error = failure;
    return false;
  }
  if (folderFlush == FolderFlush::Now) SyncFolder(path);
  *error = 0;
  return true;
}

bool AppendLine(const std::string& path, std::string_view line, int* error) {
  // O_NONBLOCK: a FIFO put in its place must not hold the run; it is refused below.
  const int descriptor =
      ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    *error = errno;
    return false;
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) info.st_mode = 0;
  if (!S_ISREG(info.st_mode)) {
    *error = EINVAL;
    ::close(descriptor);
    return false;
  }
  const bool created = info.st_size == 0;
  std::string record;
  record.reserve(line.size() + 2);
  if (info.st_size > 0) {
    char last = '\n';
    if (::pread(descriptor, &last, 1, info.st_size - 1) == 1 && last != '\n') record += '\n';
  }
  record.append(line);
  record += '\n';

  // One write: a reader sees the whole record or, after a crash, a torn last line.
  ssize_t written;
  do {
    written = ::write(descriptor, record.data(), record.size());
  } while (written < 0 && errno == EINTR);
  bool ok = written == static_cast<ssize_t>(record.size());
  int failure = ok ? 0 : (written < 0 ? errno : 0);
  if (!ok && written > 0) {
    // A short write (the disk or the quota filled up in the middle of the line): the
    // rest is tried once more to learn why, then the part written is taken back below.
    ssize_t more;
    do {
      more = ::write(descriptor, record.data() + written, record.size() - static_cast<size_t>(written));
    } while (more < 0 && errno == EINTR);
    failure = more < 0 ? errno : EIO;
    if (more > 0) written += more;
  }
  if (ok && ::fsync(descriptor) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok && written > 0) TakeBackTail(descriptor, written);
  if (::close(descriptor) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && created) SyncFolder(path);
  *error = failure;
  return ok;
}

}  // namespace zentrel::platform
