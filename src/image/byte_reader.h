// The one bounds-checked view of image bytes. Every read of an image, a ROM copy or a
// file's bytes goes through it: each offset and length is checked for overflow and
// against the size before any byte is touched, so a number taken from an image can
// never lead a read outside [data, data + size).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "records/bios_image.h"

namespace zentrel {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
  // The bytes of a record: data and size as the record holds them.
  static ByteReader Of(const BiosImage& record) { return ByteReader(record.data, record.size); }

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // [offset, offset + length) lies inside the bytes (written so that it cannot overflow).
  bool Has(size_t offset, size_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // offset names a byte of the data and [offset, offset + length) lies inside: the test
  // for an area, whose pointer must point at one of the bytes even when it is empty.
  bool HasArea(size_t offset, size_t length) const { return offset < size_ && Has(offset, length); }

  // The bytes at offset are exactly tag.
  bool Matches(size_t offset, std::string_view tag) const {
    return Has(offset, tag.size()) && std::memcmp(data_ + offset, tag.data(), tag.size()) == 0;
  }

  std::optional<uint8_t> U8(size_t offset) const {
    if (!Has(offset, 1)) return std::nullopt;
    return data_[offset];
  }
  // Little-endian, as every number inside an image.
  std::optional<uint16_t> U16(size_t offset) const {
    if (!Has(offset, 2)) return std::nullopt;
    return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
  }
  std::optional<uint32_t> U32(size_t offset) const {
    if (!Has(offset, 4)) return std::nullopt;
    return LoadU32(offset);
  }
  // The four bytes at offset as one number, for comparing tags in one step; the caller
  // has checked Has(offset, 4).
  uint32_t LoadU32(size_t offset) const {
    uint32_t value;
    std::memcpy(&value, data_ + offset, 4);
    return value;
  }

  // Pointer to [offset, offset + length), or null when that is not inside.
  const uint8_t* Span(size_t offset, size_t length) const {
    return Has(offset, length) ? data_ + offset : nullptr;
  }

  // The offset of the zero byte that ends the text at offset, if it lies inside.
  std::optional<size_t> TextEnd(size_t offset) const;

  // Copies the text at offset into out: at most maxLength characters, stopping at a zero
  // byte or at the end of the data, and never more than outSize - 1; out is always
  // terminated (when outSize > 0). Returns the number of characters copied (0 when
  // offset is outside).
  size_t CString(size_t offset, size_t maxLength, char* out, size_t outSize) const;

  // The offset of a pointer into the data, if it points at one of its bytes.
  std::optional<size_t> OffsetOf(const uint8_t* pointer) const;
  // [pointer, pointer + length) lies inside the data, with pointer at one of its bytes.
  bool ContainsArea(const uint8_t* pointer, size_t length) const;

 private:
  const uint8_t* data_;
  size_t size_;
};

// The tag text as the 32-bit number LoadU32 gives for its four bytes.
constexpr uint32_t TagValue(const char (&tag)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[3])) << 24;
}

}  // namespace zentrel
