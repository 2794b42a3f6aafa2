#include "tools/whole_file.h"

#include <cerrno>
#include <cstring>

#include "platform/files/read_only_descriptor.h"
#include "platform/files/read_only_file.h"

namespace zentrel::tools {
namespace {

// The tools' words for what the platform refused, given the file's size when it opened.
std::string Refusal(const std::string& path, int code, uint64_t size) {
  if (code == EISDIR) return path + " is a folder, not a file";
  if (code == platform::kNotRegularFile) return path + " is not a regular file";
  if (code == EFBIG) return path + " is too large (" + std::to_string(size) + " bytes)";
  return "cannot open " + path + ": " + std::strerror(code);
}

}  // namespace

bool IsReadableRegularFile(const std::string& path, std::string* error) {
  int code = 0;
  const int descriptor = platform::OpenRegularFileForReading(path, platform::FinalLink::Follow, &code);
  if (descriptor < 0) {
    *error = Refusal(path, code, 0);
    return false;
  }
  platform::CloseDescriptor(descriptor);
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error, uint64_t limit) {
  bytes->clear();
  int code = 0;
  const int descriptor = platform::OpenRegularFileForReading(path, platform::FinalLink::Follow, &code);
  if (descriptor < 0) {
    *error = Refusal(path, code, 0);
    return false;
  }
  uint64_t size = 0;
  bool ok = platform::DescriptorSize(descriptor, &size);
  if (!ok || size > limit) {
    *error = ok ? Refusal(path, EFBIG, size) : "cannot read " + path + ": " + std::strerror(errno);
    ok = false;
  } else if (platform::ReadWholeDescriptor(descriptor, bytes, static_cast<size_t>(limit)) !=
             platform::ReadResult::Ok) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    bytes->clear();
    ok = false;
  }
  platform::CloseDescriptor(descriptor);
  return ok;
}

bool MappedFile::Open(const std::string& path, std::string* error, uint64_t limit) {
  int code = 0;
  uint64_t size = 0;
  if (file_.Open(path, limit, &code, &size)) return true;
  *error = Refusal(path, code, size);
  return false;
}

}  // namespace zentrel::tools
