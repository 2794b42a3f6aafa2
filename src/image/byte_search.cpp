#include "image/byte_search.h"

#include <cstring>

namespace zentrel {

std::optional<size_t> FindFirst(const uint8_t* data, size_t size, std::string_view needle) {
  if (!data || needle.empty() || needle.size() > size) return std::nullopt;
  const auto first = static_cast<unsigned char>(needle[0]);
  const size_t rest = needle.size() - 1;
  // The last offset at which the whole needle still fits.
  const size_t lastStart = size - needle.size();
  size_t offset = 0;
  while (offset <= lastStart) {
    const void* hit = std::memchr(data + offset, first, lastStart - offset + 1);
    if (!hit) return std::nullopt;
    offset = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
    if (rest == 0 || std::memcmp(data + offset + 1, needle.data() + 1, rest) == 0) return offset;
    ++offset;
  }
  return std::nullopt;
}

}  // namespace zentrel
