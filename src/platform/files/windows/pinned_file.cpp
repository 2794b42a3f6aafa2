#include "platform/files/pinned_file.h"

namespace zentrel::platform {

// A file held open here would keep the atomic replacement from renaming over it: the
// caller keeps the bytes itself.
bool PinnedFile::Open(const HeldFolder& /*folder*/, const std::string& /*name*/) { return false; }

void PinnedFile::Close() { descriptor_ = -1; }

bool PinnedFile::Size(uint64_t* /*size*/) const { return false; }

bool PinnedFile::ReadRange(uint64_t /*offset*/, uint8_t* /*dest*/, size_t /*length*/) const { return false; }

}  // namespace zentrel::platform
