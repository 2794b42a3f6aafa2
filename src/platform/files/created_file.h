// Files the program creates or appends to. None of them is ever opened through a
// symbolic link as its last name, and none is kept unless it is a regular file, so
// that a link planted at the name cannot make a run (as root) truncate or create a
// file elsewhere, and a FIFO cannot block it.
//
// CreatedFile is our counterpart of CreateFileA with GENERIC_WRITE and CREATE_ALWAYS,
// WriteFile and CloseHandle for a small file written whole (the zset export), with
// the difference that the file is replaced atomically: the old one stays until the new
// one is complete.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/atomic_file.h"

namespace zentrel::platform {

enum class WriteOpen {
  Append,     // write-only, every write at the end; created when missing
  ReadWrite,  // a lock file: read-write, created when missing, never emptied
};

// A descriptor (close-on-exec) or -1 with *error set to the system error code: ELOOP
// for a link at the name, EISDIR for a folder, kNotRegularFile for a FIFO or a device.
// Never blocks; a refusal is noted for the run's message.
int OpenRegularFileForWriting(const std::string& path, WriteOpen how, mode_t mode, int* error);

class CreatedFile {
 public:
  CreatedFile() = default;
  CreatedFile(const CreatedFile&) = delete;
  CreatedFile& operator=(const CreatedFile&) = delete;

  // Starts the new version of the file; names are looked up as Windows does (an
  // existing file or folder in another case is the one used). The folder is not
  // created. False with the system error code (errno) when the file cannot be created,
  // the name holds a link, a FIFO, a device or a folder, or (ENOTUNIQ) several files
  // match the name in other cases.
  bool Create(const std::string& path, uint32_t* error);
  // Writes all bytes in turn. False with the system error code as soon as a write
  // fails; *written holds what went out.
  bool WriteAll(const uint8_t* bytes, size_t length, size_t* written, uint32_t* error);
  // Puts the complete file in place; false when the system reports that the data
  // could not be kept (the old file then stays).
  bool Close(uint32_t* error = nullptr);
  // Drops the new version; the old file stays as it was.
  void Discard() { replacement_.Discard(); }
  bool IsOpen() const { return replacement_.IsOpen(); }

 private:
  AtomicReplacement replacement_;
};

// Removes a file, its name looked up as Create does (a link is removed, not what it
// names). False when nothing was removed.
bool DeleteFileA(const std::string& path);

}  // namespace zentrel::platform
