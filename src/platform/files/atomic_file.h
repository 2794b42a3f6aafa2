// Whole-file reads and atomic replacement. A file replaced through
// WriteFileAtomically is, for any reader and after any crash, either the old file or
// the new one, never a mixture.
//
// These serve the program's own files (settings, registry, service records, the
// machine's description and ROM): a name that holds a symbolic link, a FIFO, a device
// or a folder is refused, never read through, written through or replaced, and the
// refusal is noted for the run's message (refused_file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A new version of one file, written beside it and renamed over it by Commit. What
// stands at the name must be a regular file or nothing; the temporary file is removed
// unless Commit succeeded.
class AtomicReplacement {
 public:
  AtomicReplacement() = default;
  ~AtomicReplacement() { Discard(); }
  AtomicReplacement(const AtomicReplacement&) = delete;
  AtomicReplacement& operator=(const AtomicReplacement&) = delete;

  // False with errno set when the name holds something other than a regular file
  // (ELOOP for a link, EISDIR for a folder, EINVAL otherwise) or the temporary file
  // cannot be created. An existing file's permission bits carry over; a program is
  // made one that anybody may run (0755), where the system has such bits.
  enum class Contents { Data, Program };
  bool Begin(const std::string& path, Contents contents = Contents::Data);
  // Appends bytes to the new version; false with errno set when a write fails.
  bool Write(std::string_view bytes);
  // Renames the new version over the name, flushed to the disk first (with its folder
  // after) for Durability::PowerLoss.
  bool Commit(Durability durability = Durability::PowerLoss);
  void Discard();
  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  std::string path_;
  std::string temporaryPath_;
  int descriptor_ = -1;
};

// Writes bytes to a temporary file in the same folder, flushes it to the disk (for
// Durability::PowerLoss) and renames it over path. On any failure the old file stays
// as it was and the temporary file is removed. An existing file keeps its
// permission bits.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         Durability durability = Durability::PowerLoss);
// The same with the file's bytes given as pieces, written one after the other.
bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                         Durability durability = Durability::PowerLoss);

enum class ReadResult { Ok, Missing, Failed };

// Reads a whole regular file without following a final link and without blocking.
// Missing: the file does not exist. Failed: it exists but is no regular file (a link,
// a FIFO, a device, a folder), cannot be read, or is larger than maxBytes.
constexpr size_t kDefaultReadLimit = 64u << 20;
ReadResult ReadWholeFile(const std::string& path, std::string* bytes,
                         size_t maxBytes = kDefaultReadLimit);
ReadResult ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes,
                         size_t maxBytes = kDefaultReadLimit);

// Reads length bytes at offset of a regular file, opened as ReadWholeFile opens it, into
// dest; *fileSize gets the file's size whenever it opens (a length of 0 only asks for
// it). Failed also when the range does not lie inside the file or is not read whole.
ReadResult ReadFileRange(const std::string& path, uint64_t offset, uint8_t* dest, size_t length,
                         uint64_t* fileSize);

}  // namespace zentrel::platform
