#include "platform/files/kept_file.h"

#include <atomic>
#include <random>

#include "platform/files/path_parts.h"
#include "platform/windows/win32_file.h"

namespace zentrel::platform {
namespace {

// A temporary file of a name nobody else can guess; CREATE_NEW never opens what is
// there, a link included.
HANDLE CreateTemporary(const std::string& path, std::string* temporaryPath) {
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  const std::string stem = FolderOf(path) + "\\.partial-" + std::to_string(::GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temporaryPath = stem + std::to_string(counter++) + "-" + std::to_string(entropy());
    HANDLE file = ::CreateFileA(temporaryPath->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// Why a name could not be opened for appending: a folder says so, as on Linux.
int OpenFailure(const std::string& path, DWORD error) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return EISDIR;
  return win32::ErrnoOf(error);
}

}  // namespace

// The move is written through whatever folderFlush asks: the system has no flush of a
// folder of its own.
bool CreateWholeFile(const std::string& path, std::string_view bytes, int* error, FolderFlush /*folderFlush*/) {
  if (path.empty() || IsPathSeparator(path.back())) {
    *error = EINVAL;
    return false;
  }
  std::string temporaryPath;
  HANDLE file = CreateTemporary(path, &temporaryPath);
  if (file == INVALID_HANDLE_VALUE) {
    *error = win32::ErrnoOf(::GetLastError());
    return false;
  }
  bool ok = win32::WriteAll(file, bytes.data(), bytes.size(), nullptr) && ::FlushFileBuffers(file);
  DWORD failure = ok ? 0 : ::GetLastError();
  if (!::CloseHandle(file) && ok) {
    ok = false;
    failure = ::GetLastError();
  }
  // Without MOVEFILE_REPLACE_EXISTING the move fails on any name that is taken (a
  // file, a folder, a link, a dangling one too) and never follows it; write-through
  // keeps the new name once the call returns.
  if (ok && !::MoveFileExA(temporaryPath.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    failure = ::GetLastError();
  }
  if (!ok) {
    ::DeleteFileA(temporaryPath.c_str());
    *error = failure == ERROR_ACCESS_DENIED && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES
                 ? EEXIST  // a folder of that name refuses the move as access denied
                 : (failure ? win32::ErrnoOf(failure) : EIO);
    return false;
  }
  *error = 0;
  return true;
}

bool AppendLine(const std::string& path, std::string_view line, int* error) {
  // Append-only access: every write lands at the end, whoever else appends. The link
  // itself is opened, never what it points to, and refused below.
  HANDLE file = ::CreateFileA(path.c_str(), FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = OpenFailure(path, ::GetLastError());
    return false;
  }
  const auto fail = [&](int code) {
    ::CloseHandle(file);
    *error = code;
    return false;
  };
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return fail(EINVAL);
  }
  if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return fail(ELOOP);
  const uint64_t size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  std::string record;
  record.reserve(line.size() + 2);
  if (size > 0) {
    char last = '\n';
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size - 1);
    at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
    DWORD got = 0;
    if (::ReadFile(file, &last, 1, &got, &at) && got == 1 && last != '\n') record += '\n';
  }
  record.append(line);
  record += '\n';
  if (record.size() > 0x7fffffff) return fail(EFBIG);

  // One write: a reader sees the whole record or, after a crash, a torn last line.
  OVERLAPPED end{};
  end.Offset = end.OffsetHigh = 0xffffffff;  // at the end of the file, whatever the position
  DWORD wrote = 0;
  bool ok = ::WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &wrote, &end) &&
            wrote == record.size();
  DWORD failure = ok ? 0 : ::GetLastError();
  if (ok && !::FlushFileBuffers(file)) {
    ok = false;
    failure = ::GetLastError();
  }
  ::CloseHandle(file);
  *error = ok ? 0 : (failure ? win32::ErrnoOf(failure) : EIO);
  return ok;
}

}  // namespace zentrel::platform
