// Searches for a byte sequence at every position, for the markers that may stand
// anywhere ("DEVEL", "BCPSYS", the Award checksum markers). A start is a candidate only
// where the needle's first and its last byte both stand, a needle's length apart: by
// chance that happens about once in 65536 positions, so wide compares skip the rest and
// a search runs close to one memchr pass over the bytes, whatever the bytes hold.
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
