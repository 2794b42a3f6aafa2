#include "image/phoenix_layout.h"

#include <cstring>

#include "records/run_state.h"
#include "image/byte_reader.h"
#include "image/byte_search.h"
#include "image/parse_fields.h"
#include "image/tag_positions.h"

namespace zentrel {
namespace {

constexpr size_t kDateAt = 15;
constexpr size_t kTimeAt = 24;
// The tags of the 16-byte scan: "T!FR", "T!ID" and "Z!DA".
constexpr TagStarts kScanTagStarts{TagStartValue("T!"), TagStartValue("Z!")};

struct TableArea {
  uint32_t tag;
  const char* name;
};
constexpr TableArea kTableAreas[] = {
    {TagValue("T!KA"), "invertEepromArea"}, {TagValue("T!PS"), "passwordArea"},
    {TagValue("T!SC"), "scPasswordArea"},   {TagValue("T!ES"), "escdArea"},
    {TagValue("T!KB"), "kbcArea"},          {TagValue("T!MP"), "bbvlArea"},
    {TagValue("T!PF"), "fingerprintArea"},  {TagValue("T!42"), "masterLogoArea"},
    {TagValue("T!43"), "slaveLogoArea"},    {TagValue("T!HK"), "hdcpKeyArea"},
    {TagValue("T!EL"), "eventLogArea"},     {TagValue("T!SL"), "slpDataArea"},
};

// RomInfo's table areas come from the image's table: none may stay from an earlier one.
void ClearRomInfoTableAreas() {
  for (const TableArea& area : kTableAreas) RomInfo.*FindAreaField(area.name)->area = nullptr;
}

void ReadModelMarker(BiosImage& record, const ByteReader& bytes) {
  const auto marker = FindFirst(bytes.data(), bytes.size(), "DEVEL");
  if (!marker) return;
  if (const uint8_t* model = bytes.Span(*marker + 5, 3)) {
    std::memcpy(record.modelId, model, 3);  // the fourth byte stays as it was
  } else {
    std::memset(record.modelId, 0, sizeof record.modelId);
  }
}

void ReadDateMarker(BiosImage& record, const ByteReader& bytes) {
  const auto marker = FindFirst(bytes.data(), bytes.size(), "BCPSYS");
  if (!marker) return;
  char* date = record.releaseDateText;
  char* time = record.buildTimeText;
  bytes.CString(*marker + kDateAt, 8, date, sizeof record.releaseDateText);
  bytes.CString(*marker + kTimeAt, 8, time, sizeof record.buildTimeText);
  // Year, month, day and hours, minutes, seconds, read from the MM/DD/YY and HH:MM:SS texts
  // (a shorter text has zero bytes there, which end the number).
  const char dateDigits[6] = {date[6], date[7], date[0], date[1], date[3], date[4]};
  const char timeDigits[6] = {time[0], time[1], time[3], time[4], time[6], time[7]};
  record.releaseDate = DecimalValue(dateDigits, 6);
  record.buildTime = DecimalValue(timeDigits, 6);
}

void ReadIdentification(BiosImage& record, const ByteReader& bytes, size_t p) {
  if (const auto bootFlag = bytes.U8(p + 8); bootFlag && *bootFlag != 0) record.bootBlockPresent = 1;
  const size_t q = p + 16;
  if (bytes.TextEnd(q)) record.serialNumber = record.data + q;
  if (const uint8_t* model = bytes.Span(q + 5, 3)) {
    SetModelId(record, model, 3);
  } else {
    std::memset(record.modelId, 0, sizeof record.modelId);
  }
  bytes.CString(p + 32, sizeof record.version - 1, record.version, sizeof record.version);
}

void ReadDataAreaTable(BiosImage& record, const ByteReader& bytes, size_t p) {
  const ByteReader romBytes = ByteReader::Of(RomInfo);
  ForEachTableEntry(bytes, p, [&](uint32_t tag, uint32_t address, uint32_t length) {
    for (const TableArea& area : kTableAreas) {
      if (tag != area.tag) continue;
      const auto offset = AddressToOffset(address);
      const AreaField& field = *FindAreaField(area.name);
      if (!offset) NoteAreaOutside(record, field);  // below the ROM's first byte
      if (!offset || !SetArea(record, field, *offset, length)) return;
      // The ROM copy's area at the same address, when the ROM copy holds it whole.
      RomInfo.*field.area = romBytes.HasArea(*offset, length) ? RomInfo.data + *offset : nullptr;
      return;
    }
  });
}

void ScanTags(BiosImage& record, const ByteReader& bytes) {
  for (size_t p = NextTagPosition(bytes, 0, kScanTagStarts); bytes.Has(p, 4);
       p = NextTagPosition(bytes, p + 16, kScanTagStarts)) {
    switch (bytes.LoadU32(p)) {
      case TagValue("T!FR"): record.flashModule = record.data + p; break;
      case TagValue("T!ID"):
        ReadIdentification(record, bytes, p);
        p += 32;  // the identification block and the version are not scanned for tags
        break;
      case TagValue("Z!DA"): ReadDataAreaTable(record, bytes, p); break;
      default: break;
    }
  }
}

}  // namespace

void ParsePhoenixLayout(BiosImage& record) {
  const ByteReader bytes = ByteReader::Of(record);
  ClearIdentification(record, /*keepBootBlockPresent=*/true);
  // Without "BCPSYS" both dates stay cleared: a time of an earlier image must not make
  // this one look newer.
  std::memset(record.buildTimeText, 0, sizeof record.buildTimeText);
  record.buildTime = 0;
  ClearAreas(record);
  ClearRomInfoTableAreas();
  const bool loaded = RunOptions.imageLoaded == 1;
  if (loaded) record.bootBlockPresent = 1;

  ReadModelMarker(record, bytes);
  ReadDateMarker(record, bytes);
  if (loaded) ScanTags(record, bytes);
}

}  // namespace zentrel
