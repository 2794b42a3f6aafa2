// A file held open on Windows cannot be replaced: each read opens the file again,
// through the held folder.
#include "platform/files/held_file_reader.h"

namespace zentrel::platform {

ReadResult HeldFileReader::ReadRange(uint64_t offset, uint8_t* dest, size_t length, uint64_t* fileSize) {
  return folder_.ReadRange(name_, offset, dest, length, fileSize);
}

void HeldFileReader::Release() {}

}  // namespace zentrel::platform
