#include "tools/program_output.h"

#include <windows.h>

#include "platform/modules/module_path.h"

namespace zentrel::tools {
namespace {

std::string SystemError() { return "error " + std::to_string(::GetLastError()); }

}  // namespace

// The Windows updater is linked without debug information: a plain copy is the copy.
bool WriteStrippedUpdater(const std::string& updater, const std::string& out, std::string* error) {
  if (::CopyFileA(updater.c_str(), out.c_str(), FALSE)) return true;
  *error = "cannot copy the updater " + updater + " (" + SystemError() + ")";
  return false;
}

std::string DefaultUpdaterPath() { return platform::ModuleFolder() + "zentrel.exe"; }

TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) ::DeleteFileA(path_.c_str());
}

bool TemporaryFile::Create(const std::string& beside, std::string* error) {
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate = beside + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(attempt);
    HANDLE file = ::CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
      path_ = candidate;
      return true;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  *error = "cannot create a temporary file beside " + beside + ": " + SystemError();
  return false;
}

bool FileSize(const std::string& path, uint64_t* size, std::string* error) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    *error = "cannot read the stripped updater: " + SystemError();
    return false;
  }
  *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

bool AppendPieces(const std::string& path, const std::vector<FilePiece>& pieces, std::string* error) {
  HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot write " + path + ": " + SystemError();
    return false;
  }
  bool written = true;
  for (const FilePiece& piece : pieces) {
    const auto* bytes = static_cast<const uint8_t*>(piece.bytes);
    size_t done = 0;
    while (written && done < piece.length) {
      DWORD wrote = 0;
      const DWORD chunk = static_cast<DWORD>(piece.length - done > 0x40000000 ? 0x40000000 : piece.length - done);
      written = ::WriteFile(file, bytes + done, chunk, &wrote, nullptr) && wrote > 0;
      done += wrote;
    }
  }
  written = written && ::FlushFileBuffers(file);
  const std::string writeError = SystemError();
  if (!::CloseHandle(file) || !written) {
    *error = "cannot write " + path + ": " + writeError;
    return false;
  }
  return true;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  *error = "cannot rename the output to " + to + ": " + SystemError();
  return false;
}

}  // namespace zentrel::tools
