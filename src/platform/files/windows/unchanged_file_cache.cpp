// On Windows the settings are read by the system's profile calls, which keep nothing
// of ours: every read here reads the file.
#include "platform/files/unchanged_file_cache.h"

#include <atomic>

namespace zentrel::platform {
namespace {
std::atomic<size_t> fileReads{0};
}

ReadResult ReadWholeFileUnlessUnchanged(const std::string& path, std::string* bytes, size_t maxBytes) {
  ++fileReads;
  return ReadWholeFile(path, bytes, maxBytes);
}

bool KeptFileIfUnchanged(const std::string&, std::string*) { return false; }

size_t FileReadsForTesting() { return fileReads; }

}  // namespace zentrel::platform
