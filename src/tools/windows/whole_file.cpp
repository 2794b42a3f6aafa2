#include "tools/whole_file.h"

#include <windows.h>

namespace zentrel::tools {
namespace {

std::string SystemError() { return "error " + std::to_string(::GetLastError()); }

// An open file, closed with its scope.
class OpenFile {
 public:
  // Backup semantics let a folder open, so OpenRegular can report it as a folder instead of as a
  // failed open. Sharing for writing admits files that another program is still changing. A
  // failure is kept as INVALID_HANDLE_VALUE for the caller to test.
  explicit OpenFile(const std::string& path)
      : handle_(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~OpenFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Has to follow the OpenFile constructor with no system call between them, because the message for
// a failed open takes its number from the last error.
bool OpenRegular(const std::string& path, const OpenFile& file, BY_HANDLE_FILE_INFORMATION* information,
                 std::string* error) {
  if (file.get() == INVALID_HANDLE_VALUE) {
    *error = "cannot open " + path + ": " + SystemError();
    return false;
  }
  if (!::GetFileInformationByHandle(file.get(), information)) {
    *error = "cannot read " + path + ": " + SystemError();
    return false;
  }
  if (information->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    *error = path + " is a folder, not a file";
    return false;
  }
  // Pipes and character devices report other types.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    *error = path + " is not a regular file";
    return false;
  }
  return true;
}

}  // namespace

bool IsReadableRegularFile(const std::string& path, std::string* error) {
  OpenFile file(path);
  BY_HANDLE_FILE_INFORMATION information{};
  return OpenRegular(path, file, &information, error);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error, uint64_t limit) {
  bytes->clear();
  OpenFile file(path);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!OpenRegular(path, file, &information, error)) return false;
  // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
  const uint64_t size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  // Tested before the resize, so an oversized file allocates nothing.
  if (size > limit) {
    *error = path + " is too large (" + std::to_string(size) + " bytes)";
    return false;
  }
  bytes->resize(static_cast<size_t>(size));
  size_t total = 0;
  while (total < bytes->size()) {
    DWORD got = 0;
    // ReadFile counts in 32 bits; a 3 GiB file takes at least three reads of up to 1 GiB.
    const DWORD chunk = static_cast<DWORD>(bytes->size() - total > 0x40000000 ? 0x40000000 : bytes->size() - total);
    if (!::ReadFile(file.get(), bytes->data() + total, chunk, &got, nullptr)) {
      *error = "cannot read " + path + ": " + SystemError();
      bytes->clear();
      return false;
    }
    if (got == 0) break;  // the file shrank meanwhile: what is there is what it holds
    total += got;
  }
  // Drops the unread tail, so the vector's size equals the bytes really read.
  bytes->resize(total);
  return true;
}

// The same volume and file index: one file, whatever the names.
bool SameFile(const std::string& first, const std::string& second) {
  // Both handles stay open through the comparison, so neither index can pass to another file in
  // between.
  OpenFile a(first);
  OpenFile b(second);
  BY_HANDLE_FILE_INFORMATION x{};
  BY_HANDLE_FILE_INFORMATION y{};
  // A file that cannot be opened or queried counts as different, with no message.
  if (a.get() == INVALID_HANDLE_VALUE || b.get() == INVALID_HANDLE_VALUE ||
      !::GetFileInformationByHandle(a.get(), &x) || !::GetFileInformationByHandle(b.get(), &y)) {
    return false;
  }
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// The Windows build reads the file: its tools see no file large enough for a mapping
// to be worth its handles.
MappedFile::~MappedFile() { Release(); }

void MappedFile::Release() {
  data_ = nullptr;
  size_ = 0;
  read_.clear();
}

bool MappedFile::Open(const std::string& path, std::string* error, uint64_t limit) {
  Release();
  if (!ReadWholeFile(path, &read_, error, limit)) return false;
  data_ = read_.data();
  size_ = read_.size();
  return true;
}

}  // namespace zentrel::tools
