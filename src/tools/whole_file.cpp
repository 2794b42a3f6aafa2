#include "tools/whole_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zentrel::tools {
namespace {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int value) : value_(value) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    Close();
    value_ = other.value_;
    other.value_ = -1;
    return *this;
  }
  int get() const { return value_; }

 private:
  void Close() {
    if (value_ >= 0) ::close(value_);
    value_ = -1;
  }
  int value_ = -1;
};

// Opens without blocking (a FIFO or a device named by mistake must not hang the tool) and
// accepts only a regular file.
bool OpenRegular(const std::string& path, Descriptor* file, struct stat* status, std::string* error) {
  *file = Descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file->get() < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (::fstat(file->get(), status) != 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(status->st_mode)) {
    *error = path + " is a folder, not a file";
    return false;
  }
  if (!S_ISREG(status->st_mode)) {
    *error = path + " is not a regular file";
    return false;
  }
  return true;
}

// OpenRegular, and a size within the limit.
bool OpenWithin(const std::string& path, uint64_t limit, Descriptor* file, uint64_t* size, std::string* error) {
  struct stat status {};
  if (!OpenRegular(path, file, &status, error)) return false;
  *size = static_cast<uint64_t>(status.st_size);
  if (*size > limit) {
    *error = path + " is too large (" + std::to_string(*size) + " bytes)";
    return false;
  }
  return true;
}

}  // namespace

bool IsReadableRegularFile(const std::string& path, std::string* error) {
  Descriptor file;
  struct stat status {};
  return OpenRegular(path, &file, &status, error);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error, uint64_t limit) {
  bytes->clear();
  Descriptor file;
  uint64_t size = 0;
  if (!OpenWithin(path, limit, &file, &size, error)) return false;
  bytes->resize(static_cast<size_t>(size));
  size_t total = 0;
  while (total < bytes->size()) {
    const ssize_t got = ::read(file.get(), bytes->data() + total, bytes->size() - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = "cannot read " + path + ": " + std::strerror(errno);
      bytes->clear();
      return false;
    }
    if (got == 0) break;  // the file shrank meanwhile: what is there is what it holds
    total += static_cast<size_t>(got);
  }
  bytes->resize(total);
  return true;
}

MappedFile::~MappedFile() { Release(); }

void MappedFile::Release() {
  if (data_ != nullptr && read_.empty()) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  read_.clear();
}

bool MappedFile::Open(const std::string& path, std::string* error, uint64_t limit) {
  Release();
  Descriptor file;
  uint64_t size = 0;
  if (!OpenWithin(path, limit, &file, &size, error)) return false;
  if (size == 0) return true;
  // Private and writable: a parse that writes into its bytes changes only its own copy
  // of the page it writes.
  void* mapped = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE, file.get(), 0);
  if (mapped != MAP_FAILED) {
    data_ = static_cast<uint8_t*>(mapped);
    size_ = static_cast<size_t>(size);
    return true;
  }
  // A file system that maps nothing is read.
  if (!ReadWholeFile(path, &read_, error, limit)) return false;
  data_ = read_.data();
  size_ = read_.size();
  return true;
}

bool SameFile(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace zentrel::tools
