// Whole-file replacement on either system's AtomicReplacement.
#include "platform/files/atomic_file.h"

namespace zentrel::platform {

bool WriteFileAtomically(const std::string& path, std::string_view bytes, Durability durability) {
  return WriteFileAtomically(path, std::span<const std::string_view>(&bytes, 1), durability);
}

bool WriteFileAtomically(const std::string& path, std::span<const std::string_view> pieces, Durability durability) {
  AtomicReplacement replacement;
  if (!replacement.Begin(path)) return false;
  for (std::string_view piece : pieces) {
    if (!replacement.Write(piece)) return false;
  }
  return replacement.Commit(durability);
}

}  // namespace zentrel::platform
