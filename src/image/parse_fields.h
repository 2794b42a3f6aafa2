// Pieces shared by the three layout parsers: the table of data-area fields, clearing a
// record before a parse, setting an area only when it lies inside the record's bytes,
// the data-area table ("Z!DA") and the decimal reading of date digits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "records/bios_image.h"
#include "image/byte_reader.h"

namespace zentrel {

static_assert(sizeof(size_t) >= 8, "offsets computed from 32-bit image numbers must not wrap");

// One data area of BiosImage: its field name, the pointer and length members, and the
// RunStatus bit that records it was found.
struct AreaField {
  const char* name;
  uint8_t* BiosImage::*area;
  uint32_t BiosImage::*length;
  uint32_t foundBit;
};

// The fourteen areas, in the order of the record.
const std::array<AreaField, 14>& AreaFields();
const AreaField* FindAreaField(std::string_view name);

// Puts every area pointer and length of the record (and areasOutside) to 0: no area of
// an earlier image survives a parse.
void ClearAreas(BiosImage& record);

// The clearing every layout starts with: version, date and ROM type texts emptied;
// serialNumber, releaseDate, flashModule and (unless kept) bootBlockPresent set to 0.
void ClearIdentification(BiosImage& record, bool keepBootBlockPresent);

// Sets the area to [offset, offset + length) of the record's bytes and its found bit,
// when the area lies inside them; otherwise leaves it as it is and notes it as
// NoteAreaOutside does. Returns whether set.
bool SetArea(BiosImage& record, const AreaField& field, uint64_t offset, uint64_t length);

// Notes that the record's table placed the area outside its bytes: its bit of
// areasOutside and its found bit are set, its pointer and length are left alone.
void NoteAreaOutside(BiosImage& record, const AreaField& field);
// The bit of areasOutside that stands for the area.
uint32_t AreaBit(const AreaField& field);

// An address from an image as an offset from data: the address minus
// RomInfo.physicalAddress; nullopt for an address below it.
std::optional<uint64_t> AddressToOffset(uint32_t address);

// Calls visit(tag, address, length) for each whole 12-byte entry of the data-area table
// whose "Z!DA" tag stands at tablePos: (L - 8 + 11) / 12 entries from tablePos + 8, where
// L is the table length at tablePos + 4; none when L is 8 or less. Entries that do not
// lie wholly inside the bytes end the table.
template <typename Visit>
void ForEachTableEntry(const ByteReader& bytes, size_t tablePos, Visit visit) {
  const auto tableLength = bytes.U16(tablePos + 4);
  if (!tableLength || *tableLength <= 8) return;
  const size_t entries = (static_cast<size_t>(*tableLength) - 8 + 11) / 12;
  for (size_t i = 0; i < entries; ++i) {
    const size_t entry = tablePos + 8 + i * 12;
    if (!bytes.Has(entry, 12)) return;
    visit(bytes.LoadU32(entry), bytes.LoadU32(entry + 4), bytes.LoadU32(entry + 8));
  }
}

// The value of the leading decimal digits of chars[0, count); the first non-digit ends it.
uint32_t DecimalValue(const char* chars, size_t count);

// Copies a text of at most 3 characters into modelId and terminates it.
void SetModelId(BiosImage& record, const uint8_t* chars, size_t count);

}  // namespace zentrel
