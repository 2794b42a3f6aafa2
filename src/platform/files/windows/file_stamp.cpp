#include "platform/files/file_stamp.h"

#include "platform/windows/win32_file.h"

namespace zentrel::platform {

namespace {

// FILETIME counts 100-nanosecond ticks from 1601; the stamp counts from 1970 as stat does.
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksFrom1601To1970 = 116'444'736'000'000'000;

}  // namespace

// The volume's serial number and the file's index stand where Linux has the device and
// the inode: a file moved over the name has another index.
std::optional<FileStamp> StampOf(const std::string& path) {
  // No access to the contents is asked for: a file another program holds open is
  // stamped all the same. Links are followed, as stat follows them.
  HANDLE file = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &information);
  ::CloseHandle(file);
  if (!known || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  FileStamp stamp;
  stamp.device = information.dwVolumeSerialNumber;
  stamp.inode = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  stamp.size = static_cast<int64_t>((static_cast<uint64_t>(information.nFileSizeHigh) << 32) |
                                    information.nFileSizeLow);
  const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
                                             information.ftLastWriteTime.dwLowDateTime) -
                        kTicksFrom1601To1970;
  // Floor division: a time before 1970 keeps its nanoseconds within [0, 1 s).
  int64_t seconds = ticks / kTicksPerSecond;
  int64_t rest = ticks % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  stamp.modifiedSeconds = seconds;
  stamp.modifiedNanoseconds = rest * 100;
  return stamp;
}

}  // namespace zentrel::platform
