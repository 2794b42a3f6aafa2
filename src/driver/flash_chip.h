// The flash part under the emulated firmware: what a back end must offer so that the
// firmware can describe, read and program the BIOS region without knowing what holds
// it (a ROM file of the machine folder, or a real chip through libflashrom). Offsets
// are within the BIOS region; the top 64 KiB block is the boot block.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zentrel::driver {

enum class ProgramResult {
  Written,     // the region holds the image (the boot block as the rule says)
  BadLength,   // nothing to do: the length is 0 or larger than the region
  Unchanged,   // the write failed and the part still holds what it held
  Changed,     // the write failed part way: the part holds neither old nor new
};

class FlashChip {
 public:
  virtual ~FlashChip() = default;

  // The BIOS region's size in bytes, and the part's vendor and name as its back end
  // reports them (empty when it has none).
  virtual uint32_t Size() const = 0;
  virtual std::string Name() const = 0;

  // Copies [offset, offset + length) of the region to dest; false with a reason when
  // the range lies outside it or the part cannot be read.
  virtual bool Read(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) = 0;

  // Whether the part is still the one opened: its machine folder (and a chip image file)
  // still at their names. False with a reason once either was renamed, replaced or
  // linked elsewhere; the part itself is only ever reached through what was opened.
  virtual bool StillInPlace(std::string* error) = 0;

  // Under the lock, just before a write: reads the region once and keeps it as the
  // write's reference (Reference()), which the write starts from and what a caller was
  // served is held against. False with a reason when the part cannot be read.
  virtual bool ReadReference(std::string* error) = 0;
  // The region as ReadReference read it (empty before, and after ForgetReference).
  virtual std::span<const uint8_t> Reference() const = 0;
  virtual void ForgetReference() = 0;

  // Programs the first length bytes of image over the region's first bytes, from the
  // reference ReadReference took (Unchanged without one); the boot block keeps its
  // bytes unless writeBootBlock. Nothing retries on its own.
  virtual ProgramResult Program(const uint8_t* image, uint32_t length, bool writeBootBlock, std::string* error) = 0;

  // Exclusive use of the part across processes, from the start of a programming run to
  // its end: false with a reason when another holder has it (never waits).
  virtual bool Lock(std::string* error) = 0;
  virtual void Unlock() = 0;

  // Takes down whatever the back end still holds of the part since opening it; the
  // next request brings it up again.
  virtual void LetGo() {}

  uint32_t BootBlockOffset() const;
};

// The size of the boot block at the region's top.
constexpr uint32_t kBootBlockSize = 0x10000;

// Whether the reference read under the lock holds bytes at [offset, offset + length):
// what anything written back after a failed write (a restore) must be checked against,
// rather than what a caller was served before the lock was taken.
bool ReferenceHolds(const FlashChip& chip, const uint8_t* bytes, uint32_t offset, uint32_t length);

inline uint32_t FlashChip::BootBlockOffset() const { return Size() > kBootBlockSize ? Size() - kBootBlockSize : 0; }

}  // namespace zentrel::driver
