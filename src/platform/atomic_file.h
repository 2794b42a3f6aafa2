// Whole-file reads and atomic replacement. A file replaced through
// WriteFileAtomically is, for any reader and after any crash, either the old file or
// the new one, never a mixture.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zentrel::platform {

// Writes bytes to a temporary file in the same folder, flushes it to the disk and
// renames it over path. On any failure the old file stays as it was and the
// temporary file is removed. An existing file keeps its permission bits.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

enum class ReadResult { Ok, Missing, Failed };

// Reads a whole regular file. Missing: the file does not exist. Failed: it exists
// but is no regular file, cannot be read, or is larger than maxBytes.
constexpr size_t kDefaultReadLimit = 64u << 20;
ReadResult ReadWholeFile(const std::string& path, std::string* bytes,
                         size_t maxBytes = kDefaultReadLimit);

}  // namespace zentrel::platform
