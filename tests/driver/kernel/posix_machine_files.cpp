#include "posix_machine_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" void ZentrelFlashTrace(uint32_t) { ++zentrel::kernel_testing::tracedRequests; }

namespace zentrel::kernel_testing {

uint32_t tracedRequests = 0;

namespace {

PosixMachineFiles* Self(void* context) { return static_cast<PosixMachineFiles*>(context); }

bool WriteAll(int descriptor, const uint8_t* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(descriptor, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

PosixMachineFiles::PosixMachineFiles() {
  files_.context = this;
  files_.read = [](void* context, const char* name, uint64_t offset, uint8_t* dest, uint32_t length,
                   uint64_t* size) -> int {
    const int file = ::openat(Self(context)->folder_, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return errno == ENOENT ? ZENTREL_FILE_MISSING : ZENTREL_FILE_FAILED;
    struct stat status {};
    int result = ZENTREL_FILE_FAILED;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
      *size = static_cast<uint64_t>(status.st_size);
      result = offset <= *size && length <= *size - offset ? ZENTREL_FILE_OK : ZENTREL_FILE_FAILED;
      for (uint32_t done = 0; result == ZENTREL_FILE_OK && done < length;) {
        const ssize_t n = ::pread(file, dest + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) result = ZENTREL_FILE_FAILED;
        if (n > 0) done += static_cast<uint32_t>(n);
      }
    }
    ::close(file);
    return result;
  };
  files_.replace = [](void* context, const char* name, const ZentrelFilePiece* pieces, uint32_t count) -> int {
    PosixMachineFiles* self = Self(context);
    if (self->allowReplace && !self->allowReplace(name)) return ZENTREL_FILE_FAILED;
    const std::string temporary = std::string(name) + ".zentrel-new";
    const int file = ::openat(self->folder_, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) return ZENTREL_FILE_FAILED;
    bool ok = true;
    for (uint32_t i = 0; ok && i < count; ++i) ok = WriteAll(file, pieces[i].bytes, pieces[i].length);
    ok = ok && ::fsync(file) == 0;
    ok = ::close(file) == 0 && ok;
    ok = ok && ::renameat(self->folder_, temporary.c_str(), self->folder_, name) == 0;
    if (!ok) ::unlinkat(self->folder_, temporary.c_str(), 0);
    return ok ? ZENTREL_FILE_OK : ZENTREL_FILE_FAILED;
  };
  files_.append = [](void* context, const char* name, const char* bytes, uint32_t length) -> int {
    const int file = ::openat(Self(context)->folder_, name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) return ZENTREL_FILE_FAILED;
    struct stat status {};
    const bool ok = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                    WriteAll(file, reinterpret_cast<const uint8_t*>(bytes), length);
    return ::close(file) == 0 && ok ? ZENTREL_FILE_OK : ZENTREL_FILE_FAILED;
  };
  files_.allocate = [](void* context, uint64_t bytes) -> void* {
    void* memory = std::malloc(bytes == 0 ? 1 : bytes);
    if (memory) ++Self(context)->outstanding;
    return memory;
  };
  files_.release = [](void* context, void* memory) {
    --Self(context)->outstanding;
    std::free(memory);
  };
  files_.sleep = [](void* context, uint32_t milliseconds) { Self(context)->sleeps.push_back(milliseconds); };
}

PosixMachineFiles::~PosixMachineFiles() { Close(); }

bool PosixMachineFiles::Open(const std::string& folder) {
  Close();
  folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  text_ = folder;
  if (text_.empty() || text_.back() != '/') text_ += '/';
  files_.folderText = text_.c_str();
  return folder_ >= 0;
}

void PosixMachineFiles::Close() {
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

}  // namespace zentrel::kernel_testing
