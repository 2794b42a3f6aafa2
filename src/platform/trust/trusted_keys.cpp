#include "platform/trust/trusted_keys.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/files/read_only_file.h"
#include "platform/files/system_root.h"

namespace zentrel::platform {
namespace {

constexpr size_t kLargestKeyFile = 64 * 1024;

}  // namespace

std::string TrustedKeysFolder() { return InstalledTrustedKeysFolder(); }

std::vector<std::string> TrustedKeyTexts() {
  const std::string folder = TrustedKeysFolder();
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat status {};
      if (::stat((folder + name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> texts;
  for (const std::string& name : names) {
    ReadOnlyFile file;
    uint32_t error = 0;
    if (!file.Open(folder + name, &error)) continue;
    std::string text(kLargestKeyFile, '\0');
    size_t got = 0;
    if (!file.Read(reinterpret_cast<uint8_t*>(text.data()), text.size(), &got, &error)) continue;
    text.resize(got);
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace zentrel::platform
