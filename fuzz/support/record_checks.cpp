#include "support/record_checks.h"

#include <cstring>

#include "image/byte_reader.h"
#include "image/parse_fields.h"
#include "support/fuzz_check.h"

namespace zentrel::fuzzing {
namespace {

template <size_t N>
bool Terminated(const char (&text)[N]) {
  // The search is bounded by N, so an array without a terminator is not read past its end.
  return std::memchr(text, '\0', N) != nullptr;
}

}  // namespace

void CheckAreasInside(const BiosImage& record) {
  const ByteReader bytes = ByteReader::Of(record);
  for (const AreaField& field : AreaFields()) {
    const uint8_t* area = record.*field.area;
    const uint32_t length = record.*field.length;
    if (area == nullptr) {
      // An area the table placed outside the bytes may keep the table's length (the
      // Award DMI data is taken by it), but only then.
      FUZZ_CHECK(length == 0 || (record.areasOutside & AreaBit(field)) != 0);
    } else {
      FUZZ_CHECK(bytes.ContainsArea(area, length));
    }
  }
}

void CheckRecordIsSound(const BiosImage& record) {
  CheckAreasInside(record);
  const ByteReader bytes = ByteReader::Of(record);
  if (record.flashModule != nullptr) FUZZ_CHECK(bytes.ContainsArea(record.flashModule, 4));
  if (record.serialNumber != nullptr) {
    const std::optional<size_t> offset = bytes.OffsetOf(record.serialNumber);
    FUZZ_CHECK(offset.has_value());
    FUZZ_CHECK(bytes.TextEnd(*offset).has_value());
  }
  FUZZ_CHECK(Terminated(record.version));
  FUZZ_CHECK(Terminated(record.releaseDateText));
  FUZZ_CHECK(Terminated(record.buildTimeText));
  FUZZ_CHECK(Terminated(record.romTypeText));
}

void CheckRomAreasPlacedBy(const BiosImage& rom, const BiosImage& image) {
  const ByteReader bytes = ByteReader::Of(rom);
  for (const AreaField& field : AreaFields()) {
    // The length comes from image, the pointer from rom; null areas are skipped.
    if (const uint8_t* area = rom.*field.area) FUZZ_CHECK(bytes.ContainsArea(area, image.*field.length));
  }
}

}  // namespace zentrel::fuzzing
