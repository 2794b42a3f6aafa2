/*
 * Gives tests folders and environment settings that end with their scope, and small file helpers
 * that report trouble through their results. ScopedSystemRoot joins the two scoped types.
 */
#include "support/temp_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

namespace zentrel::testing {

TempFolder::TempFolder(std::string_view stem) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + std::string(stem) + "-XXXXXX";
  // mkdtemp overwrites the six X in place, so it needs a writable, null-terminated buffer. With
  // TMPDIR unset or empty, the stem "a" gives "/tmp/a-" and six other characters.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) {
    ADD_FAILURE() << "cannot create a temporary folder " << pattern;
    return;
  }
  path_ = buffer.data();
}

TempFolder::~TempFolder() {
  // An empty path_ means that the folder was never made, so there is nothing to remove.
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value)
    : name_(std::move(name)) {
  // Copied before setenv can overwrite it. previous_ stays empty for an unset variable, so the
  // destructor unsets it again; nested scopes on one name must end in reverse order.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) ::setenv(name_.c_str(), value->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
  if (previous_) ::setenv(name_.c_str(), previous_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

// folder_ is declared before environment_, so its path exists here and outlives the variable.
ScopedSystemRoot::ScopedSystemRoot() : environment_("ZENTREL_SYSTEM_ROOT", folder_.path()) {}

bool WriteTextFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

size_t EntriesIn(const std::string& folder) {
  namespace fs = std::filesystem;
  size_t count = 0;
  std::error_code error;
  // Names inside subfolders are not counted, and the iterator itself leaves out "." and "..".
  for (auto entry = fs::directory_iterator(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    ++count;
  }
  return count;
}

}  // namespace zentrel::testing
