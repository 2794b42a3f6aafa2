/*
 * Opens a regular file beneath a held folder and serves its size and positional reads from the
 * kept descriptor. Open closes the previous file first, so a failed Open leaves the object closed.
 */
#include "platform/files/pinned_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/held_folder_open.h"
#include "platform/files/read_only_descriptor.h"

namespace zentrel::platform {

bool PinnedFile::Open(const HeldFolder& folder, const std::string& name) {
  Close();
  if (!folder.IsOpen()) return false;
  int code = 0;
  // O_NONBLOCK keeps a FIFO from stalling the open, which comes before the type is checked.
  const int descriptor =
      OpenBeneath(static_cast<int>(folder.descriptor_), name, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, &code);
  if (descriptor < 0) return false;
  if (!KeepIfRegular(descriptor, &code)) return false;
  descriptor_ = descriptor;
  return true;
}

void PinnedFile::Close() {
  if (descriptor_ >= 0) ::close(static_cast<int>(descriptor_));
  descriptor_ = -1;
}

bool PinnedFile::Size(uint64_t* size) const { return descriptor_ >= 0 && DescriptorSize(descriptor_, size); }

bool PinnedFile::ReadRange(uint64_t offset, uint8_t* dest, size_t length) const {
  if (descriptor_ < 0) return false;
  size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(static_cast<int>(descriptor_), dest + done, length - done,
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // 0 means the file ended early: 20 bytes from offset 90 of a 100-byte file fail, with 10
    // already in dest.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace zentrel::platform
