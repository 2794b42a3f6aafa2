#include "platform/files/scratch_file.h"

#include <atomic>
#include <cerrno>

#include "platform/windows/win32_file.h"

namespace zentrel::platform {

ScratchFile::~ScratchFile() {
  if (!path_.empty()) ::DeleteFileA(path_.c_str());
}

bool ScratchFile::Create(const std::string& beside, int* error) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate =
        beside + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
    HANDLE file = ::CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
      path_ = candidate;
      return true;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  *error = win32::ErrnoOf(::GetLastError());
  return false;
}

}  // namespace zentrel::platform
