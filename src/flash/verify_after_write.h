// The check after a programming request reported success: the ROM is read back and
// compared with what the request should have left there, so that a write the flash did
// not take is a failed update and not a machine that no longer starts.
#pragma once

#include <cstdint>
#include <optional>

namespace zentrel {

struct WriteVerification {
  enum class Outcome { NotRun, Matched, Differs, ReadFailed };
  Outcome outcome = Outcome::NotRun;
  uint32_t offset = 0;  // the first byte that differs (Differs only)
};

// The result of the last check. The worker thread writes it before it signals the end
// of the request; the interface thread reads it after the worker has finished.
extern WriteVerification writeVerification;

// The first offset of readBack (size bytes) that is not what programming image over
// before should leave: the image's bytes, except in the boot block (the top 64 KiB, or
// all of a ROM no larger), which keeps the bytes of before unless writeBootBlock.
std::optional<uint32_t> FirstUnexpectedByte(const uint8_t* image, const uint8_t* before, const uint8_t* readBack,
                                            uint32_t size, bool writeBootBlock);

// Reads RomInfo.size bytes of the ROM back through the flash services and compares
// them with the merged image record and RomInfo's copy of the ROM as it was, by the
// request's boot block bit. Stores the result in writeVerification; true on a match.
// Runs on the worker thread with the device open; RomInfo.romDataAddress stays as it was.
bool VerifyAfterWrite();

// "Verify after write failed at offset 0x%X", or the read-back failure, for a check
// that did not match; empty otherwise.
const char* VerifyAfterWriteFailureText(const WriteVerification& verification, char* buffer, unsigned size);

}  // namespace zentrel
