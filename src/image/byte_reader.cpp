/*
 * Implements the searches, copies and pointer checks of the bounds-checked view, each of which
 * compares its position with the size before touching a byte.
 */
#include "image/byte_reader.h"

#include <cstdint>

namespace zentrel {

std::optional<size_t> ByteReader::TextEnd(size_t offset) const {
  if (offset >= size_) return std::nullopt;
  // The search covers only the bytes left after `offset`, so an unterminated text gives no result.
  const void* zero = std::memchr(data_ + offset, 0, size_ - offset);
  if (!zero) return std::nullopt;
  return static_cast<size_t>(static_cast<const uint8_t*>(zero) - data_);
}

size_t ByteReader::CString(size_t offset, size_t maxLength, char* out, size_t outSize) const {
  if (outSize == 0) return 0;
  // One place is kept for the terminator: with outSize 32, at most 31 characters are copied even
  // if maxLength is larger.
  size_t limit = maxLength < outSize - 1 ? maxLength : outSize - 1;
  size_t count = 0;
  if (offset < size_) {
    size_t available = size_ - offset;
    if (limit > available) limit = available;
    while (count < limit && data_[offset + count] != 0) {
      out[count] = static_cast<char>(data_[offset + count]);
      ++count;
    }
  }
  out[count] = '\0';
  return count;
}

std::optional<size_t> ByteReader::OffsetOf(const uint8_t* pointer) const {
  // Compared as addresses: the pointer may belong to another buffer altogether.
  auto address = reinterpret_cast<uintptr_t>(pointer);
  auto base = reinterpret_cast<uintptr_t>(data_);
  // `address < base` must come before the subtraction, which would otherwise wrap. A pointer just
  // past the last byte is rejected as well.
  if (!pointer || !data_ || address < base || address - base >= size_) return std::nullopt;
  return static_cast<size_t>(address - base);
}

bool ByteReader::ContainsArea(const uint8_t* pointer, size_t length) const {
  auto offset = OffsetOf(pointer);
  return offset && HasArea(*offset, length);
}

}  // namespace zentrel
