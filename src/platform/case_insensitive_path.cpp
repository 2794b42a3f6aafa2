#include "platform/case_insensitive_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/ascii_case.h"

namespace zentrel::platform {
namespace {

bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// The entries of folder whose names equal name without regard to case.
std::vector<std::string> MatchesIn(const std::string& folder, std::string_view name) {
  std::vector<std::string> matches;
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!directory) return matches;
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    if (EqualsIgnoringCase(entryName, name)) matches.emplace_back(entryName);
  }
  return matches;
}

}  // namespace

ResolvedPath ResolvePathIgnoringCase(const std::string& path) {
  ResolvedPath resolved;
  if (path.empty()) return resolved;
  if (Exists(path)) {
    resolved.lookup = PathLookup::Found;
    resolved.path = path;
    return resolved;
  }
  // Rebuilt name by name: the folders found so far, each followed by its '/'.
  std::string prefix = path.front() == '/' ? "/" : "";
  size_t at = prefix.size();
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string_view name = std::string_view(path).substr(at, end - at);
    const bool last = end == path.size();
    at = end + 1;
    if (name.empty()) continue;  // a doubled '/'
    const std::string exact = prefix + std::string(name);
    std::string next;
    if (name == "." || name == ".." || Exists(exact)) {
      next = exact;
    } else {
      const std::vector<std::string> matches = MatchesIn(prefix, name);
      if (matches.size() > 1) {
        resolved.lookup = PathLookup::Ambiguous;
        resolved.path = path;
        for (const std::string& match : matches) resolved.candidates.push_back(prefix + match);
        return resolved;
      }
      if (matches.empty()) {
        resolved.lookup = PathLookup::Missing;
        resolved.path = exact + (last ? "" : path.substr(end));
        return resolved;
      }
      next = prefix + matches.front();
    }
    prefix = last ? next : next + "/";
  }
  // A path that ended in '/' keeps it.
  resolved.lookup = PathLookup::Found;
  resolved.path = prefix;
  return resolved;
}

int LookupError(const ResolvedPath& resolved) {
  switch (resolved.lookup) {
    case PathLookup::Found: return 0;
    case PathLookup::Ambiguous: return ENOTUNIQ;
    case PathLookup::Missing: return ENOENT;
  }
  return ENOENT;
}

}  // namespace zentrel::platform
