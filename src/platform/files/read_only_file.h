// Files opened for reading only: our counterpart of CreateFileA with GENERIC_READ,
// FILE_SHARE_READ and OPEN_EXISTING, followed by ReadFile and CloseHandle.
//
// Every read of the program starts with OpenRegularFileForReading: the open never
// blocks (a FIFO without a writer, a tty, a device) and only a regular file is kept,
// so that a planted FIFO or device can neither hang a run nor feed it endless bytes.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zentrel::platform {

// Whether a symbolic link as the last name of the path is followed. The program's own
// state files are read without (a link there is planted or a mistake); a file the user
// names, or the running program itself, is read through links as any program would.
enum class FinalLink { Follow, Refuse };

// The error of a path that opens but is no regular file (a FIFO, a socket, a device);
// a folder gives EISDIR and a refused final link ELOOP.
constexpr int kNotRegularFile = EINVAL;

// A descriptor (close-on-exec, blocking again once the file is known to be regular) or
// -1 with *error set to the system error code. A FIFO, a device or a folder (and a
// refused link) is also noted for the run's message (refused_file.h).
int OpenRegularFileForReading(const std::string& path, FinalLink link, int* error);

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens an existing regular file without blocking, following links, its name looked
  // up as Windows does (without regard to case where it does not exist as written);
  // false with the system error code (errno) when it does not exist or cannot be
  // opened, ENOTUNIQ for a name that several files match in other cases, EISDIR for a
  // folder and kNotRegularFile (EINVAL) for a FIFO, a device or a socket. Other
  // readers are not shut out.
  bool Open(const std::string& path, uint32_t* error);
  // One read request from the current position: up to capacity bytes, fewer only at the
  // end of the file. False with the system error code when reading fails.
  bool Read(uint8_t* bytes, size_t capacity, size_t* bytesRead, uint32_t* error);
  void Close();
  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  intptr_t descriptor_ = -1;  // a descriptor, or a handle on Windows
};

}  // namespace zentrel::platform
