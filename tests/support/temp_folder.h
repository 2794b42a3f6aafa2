// Fresh temporary folders and environment variables for the length of a test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrel::testing {

// A new, empty folder under $TMPDIR (or /tmp), removed with everything in it.
class TempFolder {
 public:
  explicit TempFolder(std::string_view stem = "zentrel-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }   // without a trailing '/'
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Sets (or, with nullopt, removes) an environment variable and restores it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// A fresh system root (ZENTREL_SYSTEM_ROOT) inside its own temporary folder.
class ScopedSystemRoot {
 public:
  ScopedSystemRoot();
  const std::string& path() const { return folder_.path(); }
  std::string operator/(std::string_view name) const { return folder_ / name; }

 private:
  TempFolder folder_{"zentrel-root"};
  ScopedEnvironment environment_;
};

// Whole-file helpers for fixtures; false or empty on failure.
bool WriteTextFile(const std::string& path, std::string_view bytes);
std::string ReadTextFile(const std::string& path);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
// How many names a folder holds (0 when it cannot be read).
size_t EntriesIn(const std::string& folder);

}  // namespace zentrel::testing
