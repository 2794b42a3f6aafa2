#include "platform/files/system_root.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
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

constexpr char kSharedStateFolder[] = "/var/lib/zentrel";
constexpr char kInstalledTrustedKeys[] = "/etc/zentrel/trusted-keys/";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The running program's folder with its last '/'. Read here rather than through the
// modules room, which stands on the file layer.
std::string ProgramFolder() {
  std::vector<char> path(4096);
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  const std::string program(path.data(), static_cast<size_t>(length));
  return program.substr(0, program.rfind('/') + 1);
}

// The program folder of an installation, or a tool's bin/ beside one.
bool RunsInstalled() {
  const std::string folder = ProgramFolder();
  if (EndsWith(folder, "/lib/zentrel/")) return true;
  return EndsWith(folder, "/bin/") && IsFolder(folder + "../lib/zentrel");
}

std::string PerUserStateFolder() {
  const std::string stateHome = Environment("XDG_STATE_HOME");
  // The base directory rules ignore a relative XDG_STATE_HOME.
  if (!stateHome.empty() && stateHome.front() == '/') return stateHome + "/zentrel";
  return HomeFolder() + "/.local/state/zentrel";
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The system root as last made or found, held open: every service call, the history and
// the backups ask for the root, and each would otherwise look at every level of its path
// again. A root removed since has no links left, which the held folder's own status
// tells; it is then made again. A process started by fork holds its own.
struct HeldRoot {
  std::string path;
  int descriptor = -1;
  pid_t process = 0;
};
std::mutex heldRootLock;
HeldRoot heldRoot;

bool StillHeld(const std::string& path) {
  if (heldRoot.descriptor < 0 || heldRoot.process != ::getpid() || heldRoot.path != path) return false;
  struct stat info {};
  return ::fstat(heldRoot.descriptor, &info) == 0 && S_ISDIR(info.st_mode) && info.st_nlink > 0;
}

void MakeAndHold(const std::string& path) {
  if (heldRoot.descriptor >= 0 && heldRoot.process == ::getpid()) ::close(heldRoot.descriptor);
  heldRoot = HeldRoot{};
  if (!CreateFolders(path)) return;
  const int descriptor = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0) heldRoot = HeldRoot{path, descriptor, ::getpid()};
}

}  // namespace

std::string SharedStateFolder() {
  if (!Environment("ZENTREL_SYSTEM_ROOT").empty() || !RunsInstalled()) return {};
  return std::string(kSharedStateFolder) + "/";
}

std::string InstalledTrustedKeysFolder() {
  return SharedStateFolder().empty() ? SystemRoot() + "trusted-keys/" : kInstalledTrustedKeys;
}

std::string EarlierStateFolder() {
  if (SharedStateFolder().empty() || ::geteuid() != 0) return {};
  std::string earlier = PerUserStateFolder();
  while (earlier.size() > 1 && earlier.back() == '/') earlier.pop_back();
  if (earlier == kSharedStateFolder) return {};
  if (!Exists(earlier + "/history.jsonl") && !Exists(earlier + "/backups")) return {};
  return earlier + "/";
}

bool IsSymbolicLink(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat info {};
  return ::lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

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
  // Every administrator of the machine, and the flash service, share one state.
  if (root.empty() && ::geteuid() == 0) root = SharedStateFolder();
  if (root.empty()) root = PerUserStateFolder();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  {
    const std::lock_guard<std::mutex> hold(heldRootLock);
    if (!StillHeld(root)) MakeAndHold(root);
  }
  if (root.back() != '/') root += '/';
  return root;
}

int SystemRootWriteError() {
  if (IsSymbolicLink(SystemRoot())) return ELOOP;
  // AT_EACCESS: the effective user decides, as for the files the run will create.
  if (::faccessat(AT_FDCWD, SystemRoot().c_str(), W_OK | X_OK, AT_EACCESS) == 0) return 0;
  return errno;
}

}  // namespace zentrel::platform
