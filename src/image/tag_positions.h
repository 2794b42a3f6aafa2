// The 16-byte positions at which the layout parsers look for their four-byte tags.
// Every tag a layout looks for there begins with one of two two-byte starts ("T!" and
// "Z!", or "T!" and "_S"), and in a real image almost no 16-byte position holds one, so
// a scan need only stop where one stands. The search skips the rest with wide compares
// and keeps the scan of a multi-megabyte image close to one memchr pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/byte_reader.h"

namespace zentrel {

// Two tag starts, as the little-endian 16-bit numbers their two bytes make.
struct TagStarts {
  uint16_t first;
  uint16_t second;
};

constexpr uint16_t TagStartValue(const char (&start)[3]) {
  return static_cast<uint16_t>(static_cast<uint8_t>(start[0]) | static_cast<uint8_t>(start[1]) << 8);
}

// The first 16-byte position p at or after `from` (a multiple of 16) with four bytes
// left, Has(p, 4), whose first two bytes are one of the starts; bytes.size() when there
// is none. Exactly the positions a scan of every 16th byte would stop at.
size_t NextTagPosition(const ByteReader& bytes, size_t from, TagStarts starts);

}  // namespace zentrel
