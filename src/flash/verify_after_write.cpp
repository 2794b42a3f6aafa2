/*
 * Reads the ROM back after programming and finds the first byte that is not as expected.
 * VerifyAfterWrite runs the check and publishes its result in writeVerification, which
 * VerifyAfterWriteFailureText can turn into a message. The expected contents come from two
 * buffers, the merged image and the copy of the old ROM, so both must still be unchanged when the
 * check runs.
 */
#include "flash/verify_after_write.h"

#include <cstdio>
#include <cstring>

#include "app/run_state.h"
#include "firmware/program_request.h"
#include "firmware/rom_info.h"
#include "flash/flash_services.h"
#include "image/bios_image.h"
#include "platform/driver_address.h"

namespace zentrel {

WriteVerification writeVerification;

namespace {

uint32_t BootBlockStart(uint32_t size) { return size > kRomBlockSize ? size - kRomBlockSize : 0; }

// Compares the half-open range from `from` to `to`; an empty range has no difference. The memcmp
// settles the usual case of equal bytes, and the loop runs only to locate the mismatch.
std::optional<uint32_t> FirstDifference(const uint8_t* expected, const uint8_t* actual, uint32_t from, uint32_t to) {
  if (from >= to || std::memcmp(expected + from, actual + from, to - from) == 0) return std::nullopt;
  for (uint32_t offset = from; offset < to; ++offset) {
    if (expected[offset] != actual[offset]) return offset;
  }
  return std::nullopt;
}

WriteVerification Check() {
  const uint32_t size = RomInfo.size;
  // The comparison reads `size` bytes from both buffers, so a missing buffer or a shorter image
  // ends here as ReadFailed. An empty ROM does too, since comparing no bytes would otherwise count
  // as a match.
  if (size == 0 || ImageRecord.data == nullptr || RomInfo.data == nullptr || ImageRecord.size < size) {
    return {WriteVerification::Outcome::ReadFailed, 0};
  }
  // A fresh buffer: bytes the driver does not write stay zero, and nothing read at
  // start-up can stand in for them.
  platform::DriverBuffer readBack(size);
  if (!readBack.Valid() || readBack.Bytes() == nullptr) return {WriteVerification::Outcome::ReadFailed, 0};
  const uint32_t romDataAddress = RomInfo.romDataAddress;
  const bool read = ActiveFlashServices().readRom(RomInfo.physicalAddress, size, readBack.Bytes());
  RomInfo.romDataAddress = romDataAddress;  // the programming request's word, not the read's
  if (!read) return {WriteVerification::Outcome::ReadFailed, 0};

  const bool writeBootBlock = (ProgramOptionBits(ProgramFlags) & program::kWriteBootBlock) != 0;
  const std::optional<uint32_t> offset =
      FirstUnexpectedByte(ImageRecord.data, RomInfo.data, readBack.Bytes(), size, writeBootBlock);
  if (offset) return {WriteVerification::Outcome::Differs, *offset};
  return {WriteVerification::Outcome::Matched, 0};
}

}  // namespace

std::optional<uint32_t> FirstUnexpectedByte(const uint8_t* image, const uint8_t* before, const uint8_t* readBack,
                                            uint32_t size, bool writeBootBlock) {
  // The image is expected below this offset and the old ROM from it upwards. For a 0x80000-byte
  // ROM with 64 KiB blocks and a kept boot block it is 0x70000. The lower range is searched first,
  // so the result is the lowest differing offset overall.
  const uint32_t bootBlock = writeBootBlock ? size : BootBlockStart(size);
  if (std::optional<uint32_t> offset = FirstDifference(image, readBack, 0, bootBlock)) return offset;
  return FirstDifference(before, readBack, bootBlock, size);
}

bool VerifyAfterWrite() {
  writeVerification = Check();
  return writeVerification.outcome == WriteVerification::Outcome::Matched;
}

const char* VerifyAfterWriteFailureText(const WriteVerification& verification, char* buffer, unsigned size) {
  // With no room even for a terminator the buffer is left alone and a constant empty text is
  // returned.
  if (size == 0) return "";
  // Emptied first, so NotRun and Matched return an empty text.
  buffer[0] = '\0';
  if (verification.outcome == WriteVerification::Outcome::Differs) {
    std::snprintf(buffer, size, "Verify after write failed at offset 0x%X", verification.offset);
  } else if (verification.outcome == WriteVerification::Outcome::ReadFailed) {
    std::snprintf(buffer, size, "Verify after write failed: the ROM could not be read back");
  }
  return buffer;
}

}  // namespace zentrel
