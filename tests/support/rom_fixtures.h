// Image bytes for parser tests: hand-made buffers of an exact size (so that
// AddressSanitizer reports any read past the end), parsing them as one of the two
// records, and checks that every area a parse set lies inside its record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "records/bios_image.h"

namespace zentrel::testing {

class ImageBytes {
 public:
  explicit ImageBytes(size_t size, uint8_t fill = 0xFF) : bytes_(size, fill) {}
  // Writes bytes as they are (a tag, a text without its terminator); the test asks for
  // positions inside the buffer.
  ImageBytes& Put(size_t offset, std::string_view bytes);
  ImageBytes& Text(size_t offset, std::string_view text);  // with its terminator
  ImageBytes& U16(size_t offset, uint16_t value);
  ImageBytes& U32(size_t offset, uint32_t value);
  ImageBytes& Fill(size_t offset, size_t length, uint8_t value);
  // A "Z!DA" table at offset: head and the given 12-byte entries (tag, address, length).
  struct Entry {
    std::string_view tag;
    uint32_t address;
    uint32_t length;
  };
  ImageBytes& Table(size_t offset, std::initializer_list<Entry> entries, std::optional<uint16_t> length = {});

  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Points record at bytes with the given layout flags and parses it.
void ParseAs(BiosImage& record, std::vector<uint8_t>& bytes, uint32_t flags);

// The offset of pointer inside record's bytes; nullopt for null or a pointer elsewhere.
std::optional<size_t> OffsetIn(const BiosImage& record, const uint8_t* pointer);

// Every area pointer that is set lies with its length inside the record, and so do the
// flash module tag and the serial number text.
::testing::AssertionResult PointersInside(const BiosImage& record);

}  // namespace zentrel::testing
