#include "support/parse_input.h"

#include <cstring>

#include "records/run_state.h"
#include "image/bios_image_parser.h"
#include "image/checksum.h"
#include "support/fuzz_check.h"
#include "support/fuzz_input.h"
#include "support/record_checks.h"

namespace zentrel::fuzzing {
namespace {

// kRomFirstBlock has both bits set and so doubles as the mask. For 0x30000 bytes the modes give
// 0x30000, 0x18000, 0 or 0x10000.
size_t RomShare(uint8_t mode, size_t size) {
  switch (mode & parse_mode::kRomFirstBlock) {
    case parse_mode::kRomHalf: return size / 2;
    case parse_mode::kRomNone: return 0;
    case parse_mode::kRomFirstBlock: return std::min<size_t>(size, 0x10000);
    default: return size;
  }
}

// The record borrows the vector's storage: do not resize or free the vector before the last parse
// and check.
void Point(BiosImage& record, std::vector<uint8_t>& bytes, uint32_t flags, uint32_t physicalAddress) {
  record.data = bytes.empty() ? nullptr : bytes.data();
  record.size = static_cast<uint32_t>(bytes.size());
  record.flags = flags;
  record.physicalAddress = physicalAddress;
}

// A parse starts from cleared fields, so parsing the same bytes again changes nothing.
void ParseTwice(BiosImage& record) {
  ParseBiosImage(record);
  ComputeChecksum(record);
  CheckRecordIsSound(record);
  const BiosImage first = record;
  ParseBiosImage(record);
  ComputeChecksum(record);
  // Compares raw bytes, pointers included, which works because both parses use the same buffer.
  FUZZ_CHECK(std::memcmp(&first, &record, sizeof record) == 0);
}

}  // namespace

std::vector<uint8_t> EncodeParseInput(uint32_t physicalAddress, uint8_t mode, const std::vector<uint8_t>& image) {
  return SeedWriter().U32(physicalAddress).U8(mode).Bytes(image).bytes();
}

void RunParseInput(uint32_t layoutFlags, const uint8_t* data, size_t size) {
  ResetRunState();
  FuzzInput input(data, size);
  const uint32_t physicalAddress = input.U32();
  const uint8_t mode = input.U8();
  // Copies of exactly their size, so that a read past the end is a sanitizer finding.
  std::vector<uint8_t> image = input.Rest();
  RunOptions.imageLoaded = (mode & parse_mode::kImageLoaded) ? 1 : 0;

  if (mode & parse_mode::kRomCopy) {
    Point(RomInfo, image, layoutFlags, physicalAddress);
    ParseTwice(RomInfo);
  } else {
    std::vector<uint8_t> rom(image.begin(), image.begin() + static_cast<ptrdiff_t>(RomShare(mode, image.size())));
    // RomInfo is only pointed at its bytes here, not parsed; it must be ready before ImageRecord
    // is parsed and the two are checked together.
    Point(RomInfo, rom, layoutFlags, physicalAddress);
    Point(ImageRecord, image, layoutFlags, physicalAddress);
    ParseTwice(ImageRecord);
    CheckRomAreasPlacedBy(RomInfo, ImageRecord);
  }
  ResetRunState();
}

}  // namespace zentrel::fuzzing
