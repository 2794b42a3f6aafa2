#include "platform/files/system_root.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <windows.h>

namespace zentrel::platform {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool IsSymbolicLink(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && IsSeparator(name.back())) name.pop_back();
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(path, error);  // a level another process made is fine
  return std::filesystem::is_directory(path, error);
}

// ZENTREL_SYSTEM_ROOT, else the user's local application data.
std::string SystemRoot() {
  std::string root = Environment("ZENTREL_SYSTEM_ROOT");
  if (root.empty()) {
    std::string base = Environment("LOCALAPPDATA");
    if (base.empty()) base = Environment("TEMP");
    if (base.empty()) base = ".";
    root = base + "\\Zentrel";
  }
  while (root.size() > 1 && IsSeparator(root.back())) root.pop_back();
  CreateFolders(root);
  if (!IsSeparator(root.back())) root += root.find('\\') != std::string::npos ? '\\' : '/';
  return root;
}

// Whether a file can be created there is told by creating one: Windows rights are
// lists, not a mode to look at.
int SystemRootWriteError() {
  if (IsSymbolicLink(SystemRoot())) return ELOOP;
  const std::string probe = SystemRoot() + "write-probe.tmp";
  std::FILE* file = std::fopen(probe.c_str(), "wb");
  if (!file) return errno != 0 ? errno : EACCES;
  std::fclose(file);
  std::remove(probe.c_str());
  return 0;
}

// The machine-wide folders are the Linux installation's; Windows keeps its state where
// SystemRoot says.
std::string SharedStateFolder() { return {}; }
std::string InstalledTrustedKeysFolder() { return SystemRoot() + "trusted-keys/"; }
std::string EarlierStateFolder() { return {}; }

}  // namespace zentrel::platform
