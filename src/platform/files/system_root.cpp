#include "platform/files/system_root.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zentrel::platform {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  // A service started without HOME still has a password entry.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return "/tmp";
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  if (IsFolder(path)) return true;
  // Walk the path and create each missing level; another process may create a level
  // at the same moment, so EEXIST is fine as long as a folder is there afterwards.
  for (size_t cut = path.find('/', 1); ; cut = path.find('/', cut + 1)) {
    const std::string level = path.substr(0, cut);
    if (!level.empty() && !IsFolder(level)) {
      if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (cut == std::string::npos) break;
  }
  return IsFolder(path);
}

std::string SystemRoot() {
  std::string root = Environment("ZENTREL_SYSTEM_ROOT");
  if (root.empty()) {
    const std::string stateHome = Environment("XDG_STATE_HOME");
    // The base directory rules ignore a relative XDG_STATE_HOME.
    if (!stateHome.empty() && stateHome.front() == '/') {
      root = stateHome + "/zentrel";
    } else {
      root = HomeFolder() + "/.local/state/zentrel";
    }
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  CreateFolders(root);
  if (root.back() != '/') root += '/';
  return root;
}

int SystemRootWriteError() {
  // AT_EACCESS: the effective user decides, as for the files the run will create.
  if (::faccessat(AT_FDCWD, SystemRoot().c_str(), W_OK | X_OK, AT_EACCESS) == 0) return 0;
  return errno;
}

}  // namespace zentrel::platform
