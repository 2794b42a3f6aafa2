#include "image/parse_fields.h"

#include <cstring>

#include "records/run_state.h"

namespace zentrel {

// Moving a row changes the areasOutside bit of each row it shifts. The array size must equal the
// number of rows: a missing one would leave a null name for FindAreaField to read.
const std::array<AreaField, 14>& AreaFields() {
  static const std::array<AreaField, 14> fields = {{
      {"buCodeArea", &BiosImage::buCodeArea, &BiosImage::buCodeLength, status::kFoundBuCode},
      {"dmiArea", &BiosImage::dmiArea, &BiosImage::dmiLength, status::kFoundDmi},
      {"escdArea", &BiosImage::escdArea, &BiosImage::escdLength, status::kFoundEscd},
      {"passwordArea", &BiosImage::passwordArea, &BiosImage::passwordLength, status::kFoundPassword},
      {"scPasswordArea", &BiosImage::scPasswordArea, &BiosImage::scPasswordLength,
       status::kFoundScPassword},
      {"invertEepromArea", &BiosImage::invertEepromArea, &BiosImage::invertEepromLength,
       status::kFoundInvertEeprom},
      {"masterLogoArea", &BiosImage::masterLogoArea, &BiosImage::masterLogoLength,
       status::kFoundMasterLogo},
      {"slaveLogoArea", &BiosImage::slaveLogoArea, &BiosImage::slaveLogoLength,
       status::kFoundSlaveLogo},
      {"kbcArea", &BiosImage::kbcArea, &BiosImage::kbcLength, status::kFoundKbc},
      {"bbvlArea", &BiosImage::bbvlArea, &BiosImage::bbvlLength, status::kFoundBbvl},
      {"fingerprintArea", &BiosImage::fingerprintArea, &BiosImage::fingerprintLength,
       status::kFoundFingerprint},
      {"hdcpKeyArea", &BiosImage::hdcpKeyArea, &BiosImage::hdcpKeyLength, status::kFoundHdcpKey},
      {"eventLogArea", &BiosImage::eventLogArea, &BiosImage::eventLogLength,
       status::kFoundEventLog},
      {"slpDataArea", &BiosImage::slpDataArea, &BiosImage::slpDataLength, status::kFoundSlpData},
  }};
  return fields;
}

// The match is exact and case-sensitive; an unknown name gives nullptr. The pointer leads into the
// static table, so it stays valid and suits AreaBit.
const AreaField* FindAreaField(std::string_view name) {
  for (const AreaField& field : AreaFields()) {
    if (name == field.name) return &field;
  }
  return nullptr;
}

// The found bits in RunStatus are not touched here.
void ClearAreas(BiosImage& record) {
  for (const AreaField& field : AreaFields()) {
    record.*field.area = nullptr;
    record.*field.length = 0;
  }
  record.areasOutside = 0;
}

// The field must be an element of AreaFields() itself, not a copy, because its index comes from
// its address. dmiArea at index 1 gives 0x2, slpDataArea at index 13 gives 0x2000.
uint32_t AreaBit(const AreaField& field) {
  return 1u << static_cast<unsigned>(&field - AreaFields().data());
}

void NoteAreaOutside(BiosImage& record, const AreaField& field) {
  record.areasOutside |= AreaBit(field);
  // The table named the area, so it was found: the Keep Data page offers it, and the
  // flash sequence refuses to drop it unasked.
  RunStatus |= field.foundBit;
}

void ClearIdentification(BiosImage& record, bool keepBootBlockPresent) {
  std::memset(record.version, 0, sizeof record.version);
  std::memset(record.releaseDateText, 0, sizeof record.releaseDateText);
  std::memset(record.romTypeText, 0, sizeof record.romTypeText);
  record.serialNumber = nullptr;
  record.releaseDate = 0;
  // The flash module of an earlier image would point at bytes that are no longer its tag.
  record.flashModule = nullptr;
  if (!keepBootBlockPresent) record.bootBlockPresent = 0;
}

bool SetArea(BiosImage& record, const AreaField& field, uint64_t offset, uint64_t length) {
  const ByteReader bytes = ByteReader::Of(record);
  // Checked before any pointer is formed. On failure an earlier pointer, length and found bit all
  // survive, which is why a parse clears the areas first.
  if (!bytes.HasArea(offset, length)) {
    NoteAreaOutside(record, field);
    return false;
  }
  record.*field.area = record.data + offset;
  record.*field.length = static_cast<uint32_t>(length);
  RunStatus |= field.foundBit;
  return true;
}

std::optional<uint64_t> AddressToOffset(uint32_t address) {
  // Without this test the unsigned subtraction would wrap to a huge offset. With a base of
  // 0xFFF00000, address 0xFFFF0000 gives 0xF0000. The upper end is not checked here.
  if (address < RomInfo.physicalAddress) return std::nullopt;
  return static_cast<uint64_t>(address - RomInfo.physicalAddress);
}

// "12/3" with count 4 gives 12. No leading digit gives 0, the same as a real zero, and a value
// past 32 bits wraps.
uint32_t DecimalValue(const char* chars, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count && chars[i] >= '0' && chars[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(chars[i] - '0');
  }
  return value;
}

// The zero fill supplies the terminator, since at least the last byte is never copied over. chars
// must not point into record.modelId, which is wiped before the copy.
void SetModelId(BiosImage& record, const uint8_t* chars, size_t count) {
  std::memset(record.modelId, 0, sizeof record.modelId);
  if (count > sizeof record.modelId - 1) count = sizeof record.modelId - 1;
  std::memcpy(record.modelId, chars, count);
}

}  // namespace zentrel
