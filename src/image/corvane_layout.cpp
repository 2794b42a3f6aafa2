/*
 * Finds the parts of a BIOS image built from 64 KiB blocks and writes them into the image record.
 * One block, recognised by its signature, is the base for both the module index and the
 * identification data, so its number has to be settled first. The module index is read before the
 * scan over the whole image, because its presence decides whether an "_SM_" tag may set the DMI
 * area. Reads go through ByteReader, and a field that lies beyond the bytes is skipped while the
 * rest of the parse goes on.
 */
#include "image/corvane_layout.h"

#include <cstring>

#include "image/byte_reader.h"
#include "image/parse_fields.h"
#include "image/tag_positions.h"

namespace zentrel {
namespace {

constexpr size_t kBlockSize = 0x10000;
constexpr size_t kSignatureOffset = 8;
constexpr size_t kIdentPointerOffset = 0x34;
constexpr size_t kVersionOffset = 0xE005;
constexpr size_t kDateTextOffset = 0xFFF5;
constexpr size_t kSmAnchorLength = 2048;
// The tags of the whole-image scan: "T!FR", "T!B0", "T!PS", "T!SC", "T!KA", "T!42", "T!43"
// and "_SM_".
constexpr TagStarts kScanTagStarts{TagStartValue("T!"), TagStartValue("_S")};

// The name must be one that FindAreaField knows, since its result is dereferenced without a check.
const AreaField& Field(const char* name) { return *FindAreaField(name); }

// The last whole block with "T!F0" at offset 8; without one the earlier value stays.
void FindSignatureBlock(BiosImage& record, const ByteReader& bytes) {
  // Division drops a trailing partial block: 0x28000 bytes give two blocks, and the last 0x8000
  // bytes are not searched for the signature.
  const size_t blocks = bytes.size() / kBlockSize;
  for (size_t k = 0; k < blocks; ++k) {
    if (bytes.Matches(k * kBlockSize + kSignatureOffset, "T!F0")) {
      record.f0Block = static_cast<uint32_t>(k);
    }
  }
}

// Reads the first "T!MI" module index of the signature block; returns whether one exists.
bool ReadModuleIndex(BiosImage& record, const ByteReader& bytes, size_t blockStart) {
  const size_t blockEnd = blockStart + kBlockSize;
  // The block number may be one kept from earlier and lie past the end of this image; Has then
  // ends the loop before the first load.
  for (size_t p = blockStart; p < blockEnd && bytes.Has(p, 4); p += 16) {
    if (bytes.LoadU32(p) != TagValue("T!MI")) continue;
    // The 16-bit length counts the bytes of the entries, which start at p + 9 and take 12 bytes
    // each: tag, offset, length. A length of 24 gives entries at p + 9 and p + 21.
    const auto entriesLength = bytes.U16(p + 7);
    const size_t first = p + 9;
    for (size_t distance = 0; entriesLength && distance < *entriesLength; distance += 12) {
      const size_t entry = first + distance;
      // An entry cut off by the end of the image stops the walk, but the index still counts as
      // found and the areas set so far stay.
      if (!bytes.Has(entry, 12)) break;
      const uint32_t tag = bytes.LoadU32(entry);
      const uint32_t offset = bytes.LoadU32(entry + 4);
      const uint32_t length = bytes.LoadU32(entry + 8);
      if (tag == TagValue("DMT!")) {
        SetArea(record, Field("dmiArea"), offset, length);
      } else if (tag == TagValue("BUT!")) {
        SetArea(record, Field("buCodeArea"), offset, length);
      }
    }
    return true;
  }
  return false;
}

// An area whose tag stands at p and whose 16-bit length is at p + lengthAt.
void SetTaggedArea(BiosImage& record, const ByteReader& bytes, const char* name, size_t p,
                   size_t lengthAt) {
  // A length field beyond the end of the bytes leaves the area as it was.
  if (const auto length = bytes.U16(p + lengthAt)) SetArea(record, Field(name), p, *length);
}

void ScanTags(BiosImage& record, const ByteReader& bytes, bool hasModuleIndex) {
  // Stepping on from p + 16 keeps the search from returning the same tag again. The loop ends at
  // the first position without four bytes left.
  for (size_t p = NextTagPosition(bytes, 0, kScanTagStarts); bytes.Has(p, 4);
       p = NextTagPosition(bytes, p + 16, kScanTagStarts)) {
    switch (bytes.LoadU32(p)) {
      case TagValue("T!FR"): record.flashModule = record.data + p; break;
      case TagValue("T!B0"): record.bootBlockPresent = 1; break;
      case TagValue("_SM_"):
        // The module index takes precedence: once one exists, this tag is ignored, even if the
        // index held no "DMT!" entry.
        if (!hasModuleIndex) SetArea(record, Field("dmiArea"), p, kSmAnchorLength);
        break;
      case TagValue("T!PS"): SetTaggedArea(record, bytes, "passwordArea", p, 4); break;
      case TagValue("T!SC"): SetTaggedArea(record, bytes, "scPasswordArea", p, 4); break;
      case TagValue("T!KA"): SetTaggedArea(record, bytes, "invertEepromArea", p, 4); break;
      case TagValue("T!42"): SetTaggedArea(record, bytes, "masterLogoArea", p, 9); break;
      case TagValue("T!43"): SetTaggedArea(record, bytes, "slaveLogoArea", p, 9); break;
      default: break;
    }
  }
}

void ReadIdentification(BiosImage& record, const ByteReader& bytes, size_t blockStart) {
  bytes.CString(blockStart + kVersionOffset, sizeof record.version - 1, record.version,
                sizeof record.version);
  // The whole field is zeroed, not just its first character, so no rest of a rejected text stays
  // behind.
  if (record.version[0] != 'V') std::memset(record.version, 0, sizeof record.version);

  // The identification text is reached through two 16-bit offsets; a chain that leaves
  // the bytes gives no serial number, model ID or date.
  std::memset(record.modelId, 0, sizeof record.modelId);
  // With 0x0100 at offset 0x34, the second offset is read at 0x0101. If that holds 0x2000, the
  // serial number starts at 0x2000, the model ID at 0x2003 and the six date digits at 0x200D, all
  // counted from the block start.
  if (const auto first = bytes.U16(blockStart + kIdentPointerOffset)) {
    if (const auto second = bytes.U16(blockStart + *first + 1)) {
      const size_t serial = blockStart + *second;
      // This points into the image bytes rather than copying them, so it is valid only as long as
      // the image buffer.
      if (bytes.TextEnd(serial)) record.serialNumber = record.data + serial;
      if (const uint8_t* model = bytes.Span(serial + 3, 2)) SetModelId(record, model, 2);
      if (const uint8_t* digits = bytes.Span(serial + 13, 6)) {
        record.releaseDate = DecimalValue(reinterpret_cast<const char*>(digits), 6);
      }
    }
  }

  // The eight characters occupy 0xFFF5 to 0xFFFC of the block and are copied without a terminator,
  // hence the zero added by hand.
  if (const uint8_t* date = bytes.Span(blockStart + kDateTextOffset, 8)) {
    std::memcpy(record.releaseDateText, date, 8);
    record.releaseDateText[8] = '\0';
  }
}

}  // namespace

void ParseCorvaneLayout(BiosImage& record) {
  const ByteReader bytes = ByteReader::Of(record);
  ClearIdentification(record, /*keepBootBlockPresent=*/false);
  ClearAreas(record);

  FindSignatureBlock(record, bytes);
  // Block 3, for example, starts at byte 0x30000. This must follow FindSignatureBlock, which may
  // change the number.
  const size_t blockStart = static_cast<size_t>(record.f0Block) * kBlockSize;
  const bool hasModuleIndex = ReadModuleIndex(record, bytes, blockStart);
  ScanTags(record, bytes, hasModuleIndex);
  ReadIdentification(record, bytes, blockStart);
}

}  // namespace zentrel
