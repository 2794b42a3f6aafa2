// The steps of writing an update program that depend on the system: the stripped
// copy of the updater, a temporary file beside the output, appending the image block,
// and the final rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zentrel::tools {

struct FilePiece {
  const void* bytes;
  size_t length;
};

// A copy of the updater without its debug information: the loader reads the whole
// program file at once, so every byte of it counts against the image buffer.
bool WriteStrippedUpdater(const std::string& updater, const std::string& out, std::string* error);

// The updater that zentrel-combine copies when none is named: the one beside it.
std::string DefaultUpdaterPath();

// A new file beside a name, removed again unless Release() says it was renamed.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  bool Create(const std::string& beside, std::string* error);
  const std::string& Path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

bool FileSize(const std::string& path, uint64_t* size, std::string* error);
// Appends the pieces in order, makes the file a program and flushes it to the disk.
bool AppendPieces(const std::string& path, const std::vector<FilePiece>& pieces, std::string* error);
bool RenameOver(const std::string& from, const std::string& to, std::string* error);

}  // namespace zentrel::tools
