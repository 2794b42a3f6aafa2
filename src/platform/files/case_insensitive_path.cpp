#include "platform/files/case_insensitive_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/text/ascii_case.h"
#include "platform/files/file_identity.h"

namespace zentrel::platform {
namespace {

bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// A run looks the same names up in the same folder again and again (setting.ini, key
// by key, when the folder has none): a folder's entry names are listed once and kept
// while its status shows it unchanged. A few folders, one listing each.
struct KeptListing {
  FileIdentity identity;
  std::vector<std::string> names;
};
constexpr size_t kKeptFolders = 4;
// A folder this large is listed each time rather than held in memory.
constexpr size_t kMaxKeptNames = 4096;

std::mutex listingMutex;  // the worker thread resolves names too
std::vector<KeptListing> keptListings;  // the most recently listed last
size_t folderListings = 0;

// Lists folder into *names; false when it cannot be listed whole.
bool ListFolder(const std::string& folder, std::vector<std::string>* names, FileIdentity* listed) {
  ++folderListings;
  const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!directory) return false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (!entry) break;
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    names->emplace_back(entryName);
  }
  if (errno != 0) return false;
  struct stat info {};
  if (::fstat(::dirfd(directory.get()), &info) != 0) return false;
  *listed = IdentityFrom(info);
  return true;
}

void AddMatches(const std::vector<std::string>& names, std::string_view name, std::vector<std::string>* matches) {
  for (const std::string& entryName : names) {
    if (EqualsIgnoringCase(entryName, name)) matches->push_back(entryName);
  }
}

// The entries of folder whose names equal name without regard to case.
std::vector<std::string> MatchesIn(const std::string& folder, std::string_view name) {
  std::vector<std::string> matches;
  const std::string listedFolder = folder.empty() ? "." : folder;
  std::lock_guard lock(listingMutex);
  // Folder times tick with the kernel's coarse clock: an entry added within the tick
  // of the listing would leave every time as it was. Only a folder last changed before
  // the tick in which it is listed is kept (its next change then shows in its times).
  const timespec listStart = CoarseNow();
  struct stat info {};
  if (::stat(listedFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return matches;
  const FileIdentity before = IdentityFrom(info);
  const auto kept = std::find_if(keptListings.begin(), keptListings.end(),
                                 [&](const KeptListing& listing) { return listing.identity.SameFile(before); });
  if (kept != keptListings.end() && kept->identity == before) {
    AddMatches(kept->names, name, &matches);
    return matches;
  }
  if (kept != keptListings.end()) keptListings.erase(kept);
  std::vector<std::string> names;
  FileIdentity after;
  const bool listed = ListFolder(listedFolder, &names, &after);
  AddMatches(names, name, &matches);
  // A folder that changed while it was listed, or within the tick, is listed again next time.
  if (listed && after == before && names.size() <= kMaxKeptNames && ChangedBefore(before, listStart)) {
    if (keptListings.size() >= kKeptFolders) keptListings.erase(keptListings.begin());
    keptListings.push_back(KeptListing{before, std::move(names)});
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

size_t FolderListingsForTesting() {
  std::lock_guard lock(listingMutex);
  return folderListings;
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
