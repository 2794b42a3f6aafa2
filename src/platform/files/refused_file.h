// The last of the program's own files that the platform layer refused to read or
// write because something else stood at its name (a symbolic link, a FIFO, a device,
// a socket or a folder), or whose lock another process kept for too long. The layers that only see "could not read" or "could not
// write" ask here for the words of a clear message.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace zentrel::platform {

enum class RefusedKind {
  Link, Fifo, Device, Socket, Folder, Other,
  HeldElsewhere,  // a lock file another process held for longer than a run waits
  TooLarge,       // larger than the most the program reads of that file
};

struct RefusedFile {
  std::string path;
  RefusedKind kind = RefusedKind::Other;
  size_t limit = 0;  // TooLarge: the most that is read of it
};

RefusedKind KindOfMode(mode_t mode);
void NoteRefusedFile(const std::string& path, RefusedKind kind);
// A file read whole that is larger than its limit (limits.md names each).
void NoteOversizedFile(const std::string& path, size_t limit);
// The refusal noted last, and forgets it.
std::optional<RefusedFile> TakeRefusedFile();
// "/root/registry.reg is a FIFO, not a regular file".
std::string DescribeRefusal(const RefusedFile& refused);

}  // namespace zentrel::platform
