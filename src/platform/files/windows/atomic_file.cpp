#include "platform/files/atomic_file.h"

#include <atomic>
#include <string>

#include "platform/files/refused_file.h"
#include "platform/windows/win32_file.h"

namespace zentrel::platform {

// Windows runs a program by its name: the contents change nothing here.
bool AtomicReplacement::Begin(const std::string& path, Contents) {
  Discard();
  if (path.empty() || path.back() == '/' || path.back() == '\\') {
    errno = EINVAL;
    return false;
  }
  // What stands at the name must be a file: a folder is never replaced.
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    NoteRefusedFile(path, RefusedKind::Folder);
    errno = EISDIR;
    return false;
  }
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate = path + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(counter++);
    HANDLE file = ::CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) continue;
      errno = win32::ErrnoOf(::GetLastError());
      return false;
    }
    descriptor_ = win32::DescriptorOf(file, _O_WRONLY | _O_BINARY);
    if (descriptor_ < 0) {
      ::DeleteFileA(candidate.c_str());
      errno = EMFILE;
      return false;
    }
    path_ = path;
    temporaryPath_ = candidate;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool AtomicReplacement::Write(std::string_view bytes) {
  if (descriptor_ < 0) {
    errno = EBADF;
    return false;
  }
  if (win32::WriteAll(win32::HandleOf(descriptor_), bytes.data(), bytes.size(), nullptr)) return true;
  errno = win32::ErrnoOf(::GetLastError());
  return false;
}

// Flushed first when it must outlast a power cut, then moved over the name in one step.
bool AtomicReplacement::Commit(Durability durability) {
  if (descriptor_ < 0) {
    errno = EBADF;
    return false;
  }
  bool ok = durability != Durability::PowerLoss || ::FlushFileBuffers(win32::HandleOf(descriptor_));
  DWORD error = ok ? 0 : ::GetLastError();
  ok = ::_close(descriptor_) == 0 && ok;
  descriptor_ = -1;
  const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | (durability == Durability::PowerLoss ? MOVEFILE_WRITE_THROUGH : 0);
  if (ok && !::MoveFileExA(temporaryPath_.c_str(), path_.c_str(), moveFlags)) {
    ok = false;
    error = ::GetLastError();
  }
  if (!ok) {
    ::DeleteFileA(temporaryPath_.c_str());
    errno = error ? win32::ErrnoOf(error) : EIO;
  }
  temporaryPath_.clear();
  path_.clear();
  return ok;
}

void AtomicReplacement::Discard() {
  if (descriptor_ >= 0) ::_close(descriptor_);
  descriptor_ = -1;
  if (!temporaryPath_.empty()) ::DeleteFileA(temporaryPath_.c_str());
  temporaryPath_.clear();
  path_.clear();
}

}  // namespace zentrel::platform
