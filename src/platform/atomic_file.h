// Whole-file reads and atomic replacement. A file replaced through
// WriteFileAtomically is, for any reader and after any crash, either the old file or
// the new one, never a mixture.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zentrel::platform {

// How long a replaced file must last. Either way a reader sees the old file or the
// new one, never a mixture, whatever becomes of the writing process.
enum class Durability {
  // Flushed to the disk with its folder before the call returns: the ROM, the
  // registry, the settings and backups, which must outlast a power cut.
  PowerLoss,
  // Left to the system to write back: state that means nothing after the machine
  // restarts (the service records of loaded drivers), which a power cut may lose.
  ProcessCrash,
};

// Writes bytes to a temporary file in the same folder, flushes it to the disk (for
// Durability::PowerLoss) and renames it over path. On any failure the old file stays
// as it was and the temporary file is removed. An existing file keeps its
// permission bits.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         Durability durability = Durability::PowerLoss);

enum class ReadResult { Ok, Missing, Failed };

// Reads a whole regular file. Missing: the file does not exist. Failed: it exists
// but is no regular file, cannot be read, or is larger than maxBytes.
constexpr size_t kDefaultReadLimit = 64u << 20;
ReadResult ReadWholeFile(const std::string& path, std::string* bytes,
                         size_t maxBytes = kDefaultReadLimit);

}  // namespace zentrel::platform
