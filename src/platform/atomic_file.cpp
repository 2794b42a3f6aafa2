#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>

namespace zentrel::platform {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens a fresh temporary file beside the target. O_EXCL with a name nobody else can
// guess keeps two writers (threads or processes) apart.
int CreateTemporary(const std::string& path, std::string* temporaryPath) {
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  const std::string stem = FolderOf(path) + "/." + BaseNameOf(path) + ".tmp-" +
                           std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temporaryPath = stem + std::to_string(counter++) + "-" + std::to_string(entropy());
    // 0666 so that the umask decides, as for any newly created file.
    const int descriptor =
        ::open(temporaryPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

bool WriteAll(int descriptor, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

void SyncFolder(const std::string& path) {
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  ::fsync(folder);  // the rename is durable only with its folder; best effort
  ::close(folder);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, Durability durability) {
  const bool flush = durability == Durability::PowerLoss;
  if (path.empty() || path.back() == '/') return false;
  std::string temporaryPath;
  const int descriptor = CreateTemporary(path, &temporaryPath);
  if (descriptor < 0) return false;

  bool ok = true;
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) ok = false;  // never replace a folder or a device
    else ::fchmod(descriptor, old.st_mode & 07777);
  }
  ok = ok && WriteAll(descriptor, bytes);
  ok = ok && (!flush || ::fsync(descriptor) == 0);
  ok = (::close(descriptor) == 0) && ok;
  ok = ok && ::rename(temporaryPath.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporaryPath.c_str());
    return false;
  }
  if (flush) SyncFolder(path);
  return true;
}

ReadResult ReadWholeFile(const std::string& path, std::string* bytes, size_t maxBytes) {
  bytes->clear();
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing
                                                                 : ReadResult::Failed;
  struct stat info {};
  // Only regular files: a FIFO or a device would block or never end.
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) > maxBytes) {
    ::close(descriptor);
    return ReadResult::Failed;
  }
  bytes->resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  // The file may shrink or grow while being read: read to its real end, but never
  // past the limit.
  for (;;) {
    if (done == bytes->size()) {
      if (bytes->size() >= maxBytes) {
        char extra;
        ssize_t more;
        do {
          more = ::read(descriptor, &extra, 1);
        } while (more < 0 && errno == EINTR);
        if (more != 0) {
          ::close(descriptor);
          bytes->clear();
          return ReadResult::Failed;
        }
        break;
      }
      bytes->resize(std::min(maxBytes, bytes->size() + 65536));
    }
    const ssize_t got = ::read(descriptor, bytes->data() + done, bytes->size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(descriptor);
      bytes->clear();
      return ReadResult::Failed;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  ::close(descriptor);
  bytes->resize(done);
  return ReadResult::Ok;
}

}  // namespace zentrel::platform
