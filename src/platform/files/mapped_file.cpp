/*
 * Checks an opened file's size against the limit, then maps it, or reads it into read_ where
 * mapping fails; data_ and size_ describe the bytes either way. Open drops the previous bytes
 * first, so a span taken from Bytes before it must not be used afterwards.
 */
#include "platform/files/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/read_only_descriptor.h"
#include "platform/files/read_only_file.h"

namespace zentrel::platform {

void MappedFile::Release() {
  // A filled read_ means that data_ points into the vector, which must not be unmapped.
  if (data_ != nullptr && read_.empty()) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  read_.clear();
}

bool MappedFile::Open(const std::string& path, uint64_t limit, int* error, uint64_t* size) {
  Release();
  *size = 0;
  const int descriptor = OpenRegularFileForReading(path, FinalLink::Follow, error);
  if (descriptor < 0) return false;
  bool ok = DescriptorSize(descriptor, size);
  if (!ok) *error = errno;
  if (ok && *size > limit) {
    *error = EFBIG;
    ok = false;
  }
  // mmap refuses a length of 0, so an empty file succeeds with null data and size 0.
  if (ok && *size > 0) {
    // Private and writable: a parse that writes into its bytes changes only its own
    // copy of the page it writes.
    void* mapped = ::mmap(nullptr, static_cast<size_t>(*size), PROT_READ | PROT_WRITE, MAP_PRIVATE, descriptor, 0);
    if (mapped != MAP_FAILED) {
      data_ = static_cast<uint8_t*>(mapped);
      size_ = static_cast<size_t>(*size);
    } else if (ReadWholeDescriptor(descriptor, &read_, static_cast<size_t>(limit)) == ReadResult::Ok) {
      // A file system that maps nothing is read.
      data_ = read_.data();
      size_ = read_.size();
    } else {
      *error = errno;
      ok = false;
    }
  }
  // A mapping stays valid after its descriptor is closed.
  CloseDescriptor(descriptor);
  return ok;
}

bool SameFile(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace zentrel::platform
