/*
 * Keeps a ROM image in memory at a fixed physical address and serves range reads and
 * all-or-nothing programming from it. Program builds the new contents in a copy, hands that copy
 * to the writer when there is a ROM path, and replaces the held bytes only once the writer has
 * succeeded, so a failed run leaves Read returning the old contents.
 */
#include "driver/emulated_flash.h"

#include <algorithm>
#include <cstring>

#include "driver/machine.h"

namespace zentrel::driver {

EmulatedFlash::EmulatedFlash(std::vector<uint8_t> rom, uint32_t physicalAddress, std::string romPath,
                             FileWriter writer)
    : rom_(std::move(rom)), physicalAddress_(physicalAddress), romPath_(std::move(romPath)), writer_(std::move(writer)) {}

uint32_t EmulatedFlash::BootBlockOffset() const { return Size() > kRomBlockSize ? Size() - kRomBlockSize : 0; }

bool EmulatedFlash::Contains(uint32_t physical, uint32_t length) const {
  if (physical < physicalAddress_) return false;
  // The check above keeps this from wrapping. Comparing length with the room left avoids the sum
  // physical + length, which could overflow 32 bits: in a 0x20000-byte ROM, offset 0x1FFFF admits
  // length 1 and refuses 2.
  const uint64_t offset = uint64_t{physical} - physicalAddress_;
  return offset <= rom_.size() && length <= rom_.size() - offset;
}

bool EmulatedFlash::Read(uint32_t physical, uint32_t length, uint8_t* dest) const {
  if (!Contains(physical, length)) return false;
  if (length != 0) std::memcpy(dest, rom_.data() + (physical - physicalAddress_), length);
  return true;
}

EmulatedFlash::ProgramResult EmulatedFlash::Program(const uint8_t* image, uint32_t length, bool writeBootBlock) {
  if (length == 0 || length > Size() || image == nullptr) return ProgramResult::BadLength;
  std::vector<uint8_t> next = rom_;
  const uint32_t bootBlock = BootBlockOffset();
  const uint32_t unprotected = writeBootBlock ? length : std::min(length, bootBlock);
  std::memcpy(next.data(), image, unprotected);
  if (corruptOffset_ && *corruptOffset_ < unprotected) next[*corruptOffset_] = static_cast<uint8_t>(~image[*corruptOffset_]);
  if (!romPath_.empty()) {
    if (!writer_ ||
        !writer_(romPath_, std::string_view(reinterpret_cast<const char*>(next.data()), next.size()))) {
      return ProgramResult::WriteFailed;
    }
  }
  rom_ = std::move(next);
  return ProgramResult::Written;
}

}  // namespace zentrel::driver
