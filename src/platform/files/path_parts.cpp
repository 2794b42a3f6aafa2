/*
 * Both splits use the same last separator, so "a/b/" gives the folder "a/b" and an empty base
 * name.
 */
#include "platform/files/path_parts.h"

namespace zentrel::platform {
namespace {

size_t LastSeparator(const std::string& path) {
  // i stays one above the index tested, so the unsigned count ends at 0 without wrapping.
  for (size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) return i - 1;
  }
  return std::string::npos;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const size_t separator = LastSeparator(path);
  if (separator == std::string::npos) return ".";
  if (separator == 0) return path.substr(0, 1);
  return path.substr(0, separator);
}

std::string BaseNameOf(const std::string& path) {
  const size_t separator = LastSeparator(path);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace zentrel::platform
