/*
 * Builds image bytes for parser tests and checks the record the parser fills from them. The
 * writers of ImageBytes go through Put or Fill, which turn a write outside the buffer into a test
 * failure and leave the bytes alone, and they return the object so that calls can be chained.
 * ParseAs lends the bytes to a record and parses it; OffsetIn and PointersInside then test the
 * record's pointers through a ByteReader.
 */
#include "support/rom_fixtures.h"

#include <cstring>

#include "image/bios_image_parser.h"
#include "image/byte_reader.h"
#include "image/parse_fields.h"

namespace zentrel::testing {

ImageBytes& ImageBytes::Put(size_t offset, std::string_view bytes) {
  EXPECT_LE(offset + bytes.size(), bytes_.size()) << "fixture writes outside its buffer";
  // EXPECT_LE notes a failure and carries on, so the bound is tested again before memcpy.
  if (offset + bytes.size() <= bytes_.size()) std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
  return *this;
}

ImageBytes& ImageBytes::Text(size_t offset, std::string_view text) {
  Put(offset, text);
  // The length 1 is given because a string_view made from "\0" alone would be empty.
  return Put(offset + text.size(), std::string_view("\0", 1));
}

ImageBytes& ImageBytes::U16(size_t offset, uint16_t value) {
  // Low byte first on whatever host runs the test: 0x1234 is stored as 34 12.
  const char le[2] = {static_cast<char>(value), static_cast<char>(value >> 8)};
  return Put(offset, std::string_view(le, 2));
}

ImageBytes& ImageBytes::U32(size_t offset, uint32_t value) {
  const char le[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                      static_cast<char>(value >> 24)};
  return Put(offset, std::string_view(le, 4));
}

ImageBytes& ImageBytes::Fill(size_t offset, size_t length, uint8_t value) {
  EXPECT_LE(offset + length, bytes_.size());
  if (offset + length <= bytes_.size()) std::memset(bytes_.data() + offset, value, length);
  return *this;
}

ImageBytes& ImageBytes::Table(size_t offset, std::initializer_list<Entry> entries, std::optional<uint16_t> length) {
  Put(offset, "Z!DA");
  // The length counts the 8-byte head and 12 bytes per entry, so two entries give 32. A given
  // length replaces the number but not the entries written, which lets a test state a false size.
  U16(offset + 4, length ? *length : static_cast<uint16_t>(8 + 12 * entries.size()));
  U16(offset + 6, 0);
  size_t at = offset + 8;
  for (const Entry& entry : entries) {
    // A tag shorter than four bytes leaves the old buffer contents in the rest of its field.
    Put(at, entry.tag);
    U32(at + 4, entry.address);
    U32(at + 8, entry.length);
    at += 12;
  }
  return *this;
}

void ParseAs(BiosImage& record, std::vector<uint8_t>& bytes, uint32_t flags) {
  // The record only borrows the bytes: the vector must outlive it and must not reallocate
  // meanwhile.
  record.data = bytes.empty() ? nullptr : bytes.data();
  record.size = static_cast<uint32_t>(bytes.size());
  record.flags = flags;
  ParseBiosImage(record);
}

std::optional<size_t> OffsetIn(const BiosImage& record, const uint8_t* pointer) {
  return ByteReader::Of(record).OffsetOf(pointer);
}

::testing::AssertionResult PointersInside(const BiosImage& record) {
  const ByteReader bytes = ByteReader::Of(record);
  // Each entry names a pointer member and its length member, so one loop covers the areas; a null
  // area counts as not set.
  for (const AreaField& field : AreaFields()) {
    const uint8_t* area = record.*field.area;
    if (area && !bytes.ContainsArea(area, record.*field.length)) {
      return ::testing::AssertionFailure() << field.name << " does not lie inside the record";
    }
  }
  if (record.flashModule && !bytes.ContainsArea(record.flashModule, 4)) {
    return ::testing::AssertionFailure() << "flashModule does not lie inside the record";
  }
  if (record.serialNumber) {
    const auto offset = bytes.OffsetOf(record.serialNumber);
    if (!offset || !bytes.TextEnd(*offset)) {
      return ::testing::AssertionFailure() << "serialNumber is not a text ending inside the record";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zentrel::testing
