// The steps of writing an update program: the stripped copy of the updater (which
// depends on the system), and the program file put in place whole.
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

// Writes the pieces in order as the program file `out`, through the platform's atomic
// replacement: a program anybody may run, flushed to the disk and renamed over the
// name only when whole (a link, a folder or a device there is refused).
bool WriteProgramFile(const std::string& out, const std::vector<FilePiece>& pieces, std::string* error);

}  // namespace zentrel::tools
