// Whether a 64-bit little-endian ELF file carries debugging sections (.debug_*,
// .zdebug_*), read from its section headers. An updater without them goes into an
// update program as it is; only one with them needs stripping first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zentrel::tools {

// nullopt when the bytes are no such ELF file or its section table does not lie
// inside them.
std::optional<bool> ElfHasDebugSections(const uint8_t* bytes, size_t size);

}  // namespace zentrel::tools
