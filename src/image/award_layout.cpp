#include "image/award_layout.h"

#include <array>
#include <cstring>
#include <optional>

#include "image/byte_reader.h"
#include "image/parse_fields.h"
#include "image/tag_positions.h"

namespace zentrel {
namespace {

// The tags of the scan: "T!FR", "T!ID" and "Z!DA".
constexpr TagStarts kScanTagStarts{TagStartValue("T!"), TagStartValue("Z!")};

// The start offsets of the first `count` consecutive zero-terminated texts from q;
// nullopt for those whose start is not reached inside the bytes.
template <size_t count>
std::array<std::optional<size_t>, count> TextStarts(const ByteReader& bytes, size_t q) {
  std::array<std::optional<size_t>, count> starts{};
  std::optional<size_t> start = q;
  for (size_t i = 0; i < count && start && *start < bytes.size(); ++i) {
    starts[i] = start;
    const auto end = bytes.TextEnd(*start);
    start = end ? std::optional<size_t>(*end + 1) : std::nullopt;
  }
  return starts;
}

void ReadIdentification(BiosImage& record, const ByteReader& bytes, size_t q) {
  if (bytes.TextEnd(q)) record.serialNumber = record.data + q;
  if (const uint8_t* model = bytes.Span(q + 3, 2)) {
    SetModelId(record, model, 2);
  } else {
    std::memset(record.modelId, 0, sizeof record.modelId);
  }

  const auto texts = TextStarts<5>(bytes, q);
  // The version is the third text, a blank and the fourth; only whole texts count.
  if (texts[2] && texts[3] && bytes.TextEnd(*texts[3])) {
    char third[sizeof record.version] = {};
    char fourth[sizeof record.version] = {};
    bytes.CString(*texts[2], sizeof third - 1, third, sizeof third);
    bytes.CString(*texts[3], sizeof fourth - 1, fourth, sizeof fourth);
    std::memset(record.version, 0, sizeof record.version);
    size_t used = 0;
    for (const char* part : {static_cast<const char*>(third), " ", static_cast<const char*>(fourth)}) {
      for (; *part && used < sizeof record.version - 1; ++part) record.version[used++] = *part;
    }
  }
  // Month, day and year, two digits each, from the fifth text.
  if (const uint8_t* c = texts[4] ? bytes.Span(*texts[4], 6) : nullptr) {
    const char text[9] = {char(c[0]), char(c[1]), '/', char(c[2]), char(c[3]), '/', char(c[4]), char(c[5]), 0};
    std::memcpy(record.releaseDateText, text, sizeof text);
    const char digits[8] = {char(c[4]), char(c[5]), char(c[0]), char(c[1]),
                            char(c[2]), char(c[3]), char(c[4]), char(c[5])};
    record.releaseDate = DecimalValue(digits, sizeof digits);
  }
}

void ReadDataAreaTable(BiosImage& record, const ByteReader& bytes, size_t p) {
  ForEachTableEntry(bytes, p, [&](uint32_t tag, uint32_t address, uint32_t length) {
    if (tag == TagValue("T!B0")) {
      record.bootBlockPresent = 1;
      return;
    }
    const char* name = tag == TagValue("T!DM") ? "dmiArea" : tag == TagValue("T!NV") ? "escdArea" : nullptr;
    if (!name) return;
    const AreaField& field = *FindAreaField(name);
    const auto offset = AddressToOffset(address);
    if (offset && SetArea(record, field, *offset, length)) return;
    if (!offset) NoteAreaOutside(record, field);  // below the ROM's first byte
    // The merge takes the ROM's DMI data at the image's offset and compares only this
    // length, so an entry placed outside still gives it; an area an earlier entry set
    // inside the bytes keeps its own length, which is what bounds it.
    if (tag == TagValue("T!DM") && record.dmiArea == nullptr) record.dmiLength = length;
  });
}

}  // namespace

void ParseAwardLayout(BiosImage& record) {
  const ByteReader bytes = ByteReader::Of(record);
  ClearIdentification(record, /*keepBootBlockPresent=*/false);
  ClearAreas(record);

  for (size_t p = NextTagPosition(bytes, 0, kScanTagStarts); bytes.Has(p, 4);
       p = NextTagPosition(bytes, p + 16, kScanTagStarts)) {
    switch (bytes.LoadU32(p)) {
      case TagValue("T!FR"): record.flashModule = record.data + p; break;
      case TagValue("T!ID"):
        ReadIdentification(record, bytes, p + 16);
        p += 16;  // the identification block is not scanned for tags
        break;
      case TagValue("Z!DA"): ReadDataAreaTable(record, bytes, p); break;
      default: break;
    }
  }
}

}  // namespace zentrel
