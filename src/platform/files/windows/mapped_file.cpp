#include "platform/files/mapped_file.h"

#include <cerrno>

#include "platform/files/read_only_descriptor.h"
#include "platform/files/read_only_file.h"
#include "platform/windows/win32_file.h"

namespace zentrel::platform {

// The Windows build reads the file: the files its tools are given are not large enough
// for a mapping to be worth its handles.
void MappedFile::Release() {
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
  if (!ok) *error = EIO;
  if (ok && *size > limit) {
    *error = EFBIG;
    ok = false;
  }
  if (ok && ReadWholeDescriptor(descriptor, &read_, static_cast<size_t>(limit)) != ReadResult::Ok) {
    *error = errno;
    ok = false;
  }
  if (ok) {
    data_ = read_.data();
    size_ = read_.size();
  }
  CloseDescriptor(descriptor);
  return ok;
}

// The same volume and file index: one file, whatever the names.
bool SameFile(const std::string& first, const std::string& second) {
  HANDLE a = win32::OpenForReading(first);
  HANDLE b = win32::OpenForReading(second);
  BY_HANDLE_FILE_INFORMATION x{};
  BY_HANDLE_FILE_INFORMATION y{};
  const bool same = a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE &&
                    ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
                    x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
                    x.nFileIndexLow == y.nFileIndexLow;
  if (a != INVALID_HANDLE_VALUE) ::CloseHandle(a);
  if (b != INVALID_HANDLE_VALUE) ::CloseHandle(b);
  return same;
}

}  // namespace zentrel::platform
