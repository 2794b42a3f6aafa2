/*
 * Locates the summed area of an Award image through three marker texts, then compares its 8-bit
 * sum with the byte stored right behind it. All reads go through ByteReader, so offsets computed
 * from the markers may fall outside the image and simply fail the test.
 */
#include "image/award_checksum.h"

#include <optional>

#include "image/byte_reader.h"
#include "image/byte_search.h"
#include "image/checksum.h"

namespace zentrel {

bool CheckAwardChecksum(const BiosImage& record) {
  const ByteReader reader = ByteReader::Of(record);
  if (reader.size() == 0) return false;

  const std::optional<size_t> module = FindFirst(reader.data(), reader.size(), "-lh5-");
  const std::optional<size_t> descriptor = FindFirst(reader.data(), reader.size(), "*BS1");
  const std::optional<size_t> tail = FindFirst(reader.data(), reader.size(), "*BBSS*");
  if (!module || !descriptor || !tail) return false;

  const std::optional<uint8_t> layoutType = reader.U8(*descriptor + 5);
  const std::optional<uint8_t> layoutOptions = reader.U8(*descriptor + 6);
  if (!layoutType || !layoutOptions) return false;

  // The sum starts at the 64 KiB block that holds the first compressed module.
  const size_t start = *module & 0xF0000;
  size_t end = 0;
  switch (*layoutType) {
    case 5:
      // A tail marker at 0x7C123 gives an end of 0x7BFFD. Each of the two option bits shortens the
      // area by 0x2000, so with both set it ends at 0x77FFD.
      end = (*tail & 0xF0000) + 0xBFFD;
      if (*layoutOptions & 0x01) end -= 0x2000;
      if (*layoutOptions & 0x02) end -= 0x2000;
      break;
    case 6:
    case 7:
    case 8:
      // Here the end depends on the marker's 4 KiB block: a marker at 0xFE0A5 gives 0xFEFFD, with
      // the checksum byte at 0xFEFFE.
      end = (*tail & 0xFF000) + 0xFFD;
      break;
    default:
      return false;
  }
  if (end < start) return false;

  const std::optional<uint8_t> expected = reader.U8(end + 1);
  // `end` is the last summed byte, hence the 1 added to the length.
  const uint8_t* summed = reader.Span(start, end - start + 1);
  if (!expected || summed == nullptr) return false;
  return static_cast<uint8_t>(SumBytes(summed, end - start + 1)) == *expected;
}

}  // namespace zentrel
