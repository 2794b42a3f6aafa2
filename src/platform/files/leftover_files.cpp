#include "platform/files/leftover_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/files/leftover_names.h"

namespace zentrel::platform {
namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// Each entry of folder with whether it is a regular file (as lstat says: a link is
// none). The listing names each entry's own type on most file systems; the others'
// entries are looked at one by one.
template <typename Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
  if (!directory) return;
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      regular = ::fstatat(::dirfd(directory.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(info.st_mode);
    }
    visit(name, regular);
  }
}

}  // namespace

std::vector<TemporaryFile> TemporaryFiles(const std::string& folder) {
  std::vector<TemporaryFile> files;
  ForEachEntry(folder, [&](const std::string& name, bool regular) {
    const int64_t writer = WriterOfTemporary(name);
    if (regular && writer > 0) files.push_back({folder + "/" + name, writer});
  });
  return files;
}

std::vector<std::string> RegularFileNames(const std::string& folder) {
  std::vector<std::string> names;
  ForEachEntry(folder, [&](const std::string& name, bool regular) {
    if (regular) names.push_back(name);
  });
  return names;
}

bool RemoveFile(const std::string& path, int* error) {
  if (::unlink(path.c_str()) == 0) return true;
  *error = errno;
  return false;
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to, int* error) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // A file system without RENAME_NOREPLACE: a hard link never replaces either.
  if (errno == EINVAL || errno == ENOSYS) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
  }
  *error = errno;
  return false;
}

}  // namespace zentrel::platform
