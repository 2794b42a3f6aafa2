// Searches for a byte sequence at every position, for the markers that may stand
// anywhere ("DEVEL", "BCPSYS", the Award checksum markers). memchr finds the candidates
// for the first byte, so a search runs close to one memchr pass over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zentrel {

// The first offset at which needle stands whole inside [data, data + size); nullopt when
// it does not, or when needle is empty.
std::optional<size_t> FindFirst(const uint8_t* data, size_t size, std::string_view needle);

}  // namespace zentrel
