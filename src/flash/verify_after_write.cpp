#include "flash/verify_after_write.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "records/run_state.h"
#include "firmware/program_request.h"
#include "firmware/rom_info.h"
#include "flash/flash_services.h"
#include "records/bios_image.h"
#include "platform/device/driver_address.h"

namespace zentrel {

WriteVerification writeVerification;

namespace {

// The ROM is read back a piece at a time into one small buffer, not into a buffer of
// its size beside the ROM copy and the image buffer.
constexpr uint32_t kReadBackPiece = 0x40000;

uint32_t BootBlockStart(uint32_t size) { return size > kRomBlockSize ? size - kRomBlockSize : 0; }

// The first offset in [from, to) where actual (which holds the bytes from `from` on)
// differs from expected (which holds them from 0 on).
std::optional<uint32_t> FirstDifference(const uint8_t* expected, const uint8_t* actual, uint32_t from, uint32_t to,
                                        uint32_t actualStart) {
  if (from >= to) return std::nullopt;
  const uint8_t* got = actual + (from - actualStart);
  if (std::memcmp(expected + from, got, to - from) == 0) return std::nullopt;
  for (uint32_t offset = from; offset < to; ++offset, ++got) {
    if (expected[offset] != *got) return offset;
  }
  return std::nullopt;
}

// FirstUnexpectedByte over the piece [start, end) of the ROM, read into piece.
std::optional<uint32_t> FirstUnexpectedByteIn(const uint8_t* image, const uint8_t* before, const uint8_t* piece,
                                              uint32_t start, uint32_t end, uint32_t bootBlock) {
  if (std::optional<uint32_t> offset = FirstDifference(image, piece, start, std::min(end, bootBlock), start)) {
    return offset;
  }
  return FirstDifference(before, piece, std::max(start, bootBlock), end, start);
}

WriteVerification Check() {
  const uint32_t size = RomInfo.size;
  if (size == 0 || ImageRecord.data == nullptr || RomInfo.data == nullptr || ImageRecord.size < size) {
    return {WriteVerification::Outcome::ReadFailed, 0};
  }
  // A fresh buffer, zeroed again before every piece: bytes the driver does not write
  // stay zero, and nothing read at start-up or for another piece can stand in for them.
  platform::DriverBuffer readBack(std::min(size, kReadBackPiece));
  if (!readBack.Valid() || readBack.Bytes() == nullptr) return {WriteVerification::Outcome::ReadFailed, 0};
  const bool writeBootBlock = (ProgramOptionBits(ProgramFlags) & program::kWriteBootBlock) != 0;
  const uint32_t bootBlock = writeBootBlock ? size : BootBlockStart(size);
  const uint32_t romDataAddress = RomInfo.romDataAddress;
  for (uint32_t start = 0; start < size; start += kReadBackPiece) {
    const uint32_t length = std::min(size - start, kReadBackPiece);
    if (start != 0) std::memset(readBack.Bytes(), 0, length);
    const bool read = ActiveFlashServices().readRom(RomInfo.physicalAddress + start, length, readBack.Bytes());
    RomInfo.romDataAddress = romDataAddress;  // the programming request's word, not the read's
    if (!read) return {WriteVerification::Outcome::ReadFailed, 0};
    const std::optional<uint32_t> offset =
        FirstUnexpectedByteIn(ImageRecord.data, RomInfo.data, readBack.Bytes(), start, start + length, bootBlock);
    if (offset) return {WriteVerification::Outcome::Differs, *offset};
  }
  return {WriteVerification::Outcome::Matched, 0};
}

}  // namespace

std::optional<uint32_t> FirstUnexpectedByte(const uint8_t* image, const uint8_t* before, const uint8_t* readBack,
                                            uint32_t size, bool writeBootBlock) {
  return FirstUnexpectedByteIn(image, before, readBack, 0, size, writeBootBlock ? size : BootBlockStart(size));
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
