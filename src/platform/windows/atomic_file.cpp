#include "platform/atomic_file.h"

#include <atomic>
#include <string>

#include "platform/windows/win32_file.h"

namespace zentrel::platform {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A new file beside the target, opened for writing only by us.
HANDLE CreateTemporary(const std::string& path, std::string* temporaryPath) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = path + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-";
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temporaryPath = stem + std::to_string(counter++) + "-" + std::to_string(::GetTickCount());
    HANDLE file = ::CreateFileA(temporaryPath->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// The bytes go to a temporary file (flushed when the write must outlast a power cut),
// then moved over the target in one step; a folder or device is never replaced.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, Durability durability) {
  if (path.empty() || IsSeparator(path.back())) return false;
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  std::string temporaryPath;
  HANDLE file = CreateTemporary(path, &temporaryPath);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = win32::WriteAll(file, bytes.data(), bytes.size(), nullptr);
  if (durability == Durability::PowerLoss) ok = ok && ::FlushFileBuffers(file);
  ok = ::CloseHandle(file) && ok;
  const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | (durability == Durability::PowerLoss ? MOVEFILE_WRITE_THROUGH : 0);
  ok = ok && ::MoveFileExA(temporaryPath.c_str(), path.c_str(), moveFlags);
  if (!ok) ::DeleteFileA(temporaryPath.c_str());
  return ok;
}

ReadResult ReadWholeFile(const std::string& path, std::string* bytes, size_t maxBytes) {
  bytes->clear();
  HANDLE file = win32::OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::Missing
                                                                            : ReadResult::Failed;
  }
  LARGE_INTEGER size{};
  if (!win32::IsRegularFile(file) || !::GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
      static_cast<uint64_t>(size.QuadPart) > maxBytes) {
    ::CloseHandle(file);
    return ReadResult::Failed;
  }
  // One byte more than the size: a file that grew meanwhile is seen as too large or
  // read whole, never cut.
  bytes->resize(static_cast<size_t>(size.QuadPart) + 1);
  size_t done = 0;
  bool ok = true;
  while (done < bytes->size()) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(bytes->size() - done > 0x40000000 ? 0x40000000 : bytes->size() - done);
    if (!::ReadFile(file, bytes->data() + done, chunk, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    done += got;
    if (done == bytes->size()) {
      if (done > maxBytes) {
        ok = false;
        break;
      }
      bytes->resize(bytes->size() + 65536 > maxBytes + 1 ? maxBytes + 1 : bytes->size() + 65536);
    }
  }
  ::CloseHandle(file);
  if (!ok || done > maxBytes) {
    bytes->clear();
    return ReadResult::Failed;
  }
  bytes->resize(done);
  return ReadResult::Ok;
}

}  // namespace zentrel::platform
