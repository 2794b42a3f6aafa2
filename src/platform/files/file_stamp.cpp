/*
 * Reduces a single stat call to the few fields that two stamps are compared by.
 */
#include "platform/files/file_stamp.h"

#include <sys/stat.h>

namespace zentrel::platform {

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file gets its target's stamp.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<int64_t>(info.st_size);
  stamp.modifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
  return stamp;
}

}  // namespace zentrel::platform
