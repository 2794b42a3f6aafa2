// The flash part under the emulated firmware: what a back end must offer so that the
// firmware can describe, read and program the BIOS region without knowing what holds
// it (a ROM file of the machine folder, or a real chip through libflashrom). Offsets
// of Read are within the BIOS region, whose top 64 KiB block is the boot block; the
// whole part (ReadPart, Write) is the chip, of which the region may be only a piece.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zentrel::driver {

// The part as it was at one moment, readable by range while it is kept: in memory, or
// where a back end can, outside it (part_image.h).
class PartImage {
 public:
  virtual ~PartImage() = default;
  // [offset, offset + length) of the part as it was; false when it cannot be read.
  virtual bool Read(uint32_t offset, uint32_t length, uint8_t* dest) const = 0;
  // The whole part in memory (PartSize() bytes), or null when it is kept elsewhere.
  virtual const uint8_t* Bytes() const { return nullptr; }
};

enum class ProgramResult {
  Written,     // the region holds the image (the boot block as the rule says)
  BadLength,   // nothing to do: the length is 0 or larger than the region
  Unchanged,   // the write failed and the part still holds what it held
  Restored,    // the write failed part way; the part was written back and holds what it held
  Damaged,     // the write failed part way and so did writing it back: neither old nor new
};

// Which write a back end is asked for: a fault of the machine may strike one of them.
enum class WriteKind { Update, Restore };

class FlashChip {
 public:
  virtual ~FlashChip() = default;

  // The BIOS region's size in bytes, and the part's vendor and name as its back end
  // reports them (empty when it has none).
  virtual uint32_t Size() const = 0;
  virtual std::string Name() const = 0;

  // The whole part: its size and where the BIOS region starts in it (the region itself
  // unless the back end reaches a chip larger than it).
  virtual uint32_t PartSize() const { return Size(); }
  virtual uint32_t RegionStart() const { return 0; }

  // Copies [offset, offset + length) of the region to dest; false with a reason when
  // the range lies outside it or the part cannot be read.
  virtual bool Read(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) = 0;
  // Copies the whole part (PartSize() bytes) to dest.
  virtual bool ReadPart(uint8_t* dest, std::string* error) = 0;
  // Copies [offset, offset + length) of the whole part to dest. A part read in rising
  // pieces may be read once and served piece by piece (see the back end).
  virtual bool ReadPartRange(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) {
    if (RegionStart() == 0 && PartSize() == Size()) return Read(offset, length, dest, error);
    *error = "the part cannot be read by range";
    return false;
  }

  // Writes [offset, offset + length) of the part (offsets of the whole part) with bytes
  // (length bytes, the range's from its first). current holds what the whole part
  // (PartSize() bytes) holds now, so that only the erase blocks that differ are erased
  // and written; it may be null for a write of the whole part, and the back end then
  // finds out itself what differs. False with a reason when the back end reported a
  // failure; whether the bytes arrived is for the caller to read back. Nothing retries
  // on its own.
  virtual bool Write(const uint8_t* bytes, const uint8_t* current, uint32_t offset, uint32_t length, WriteKind kind,
                     std::string* error) = 0;

  // The part as it is now, kept outside memory until the result goes, whatever is
  // written meanwhile (see part_image.h); null where the back end cannot keep it so.
  virtual std::unique_ptr<PartImage> PinPart() { return nullptr; }

  // Whether the part is still the one opened: its machine folder (and a chip image file)
  // still at their names. False with a reason once either was renamed, replaced or
  // linked elsewhere; the part itself is only ever reached through what was opened.
  virtual bool StillInPlace(std::string* error) = 0;

  // Whether the last read failed because another process was writing the part.
  virtual bool FoundBusy() const { return false; }

  // Exclusive use of the part across processes, from the start of a programming run to
  // its end: false with a reason when another holder has it (never waits).
  virtual bool Lock(std::string* error) = 0;
  virtual void Unlock() = 0;

  // Brings up what the back end needs to reach the part and keeps it up for every
  // operation until LetGo, so that one request reaches it once.
  virtual bool Hold(std::string* /*error*/) { return true; }
  // Takes down whatever the back end still holds of the part since opening it or since
  // Hold; the next operation brings it up again.
  virtual void LetGo() {}

  uint32_t BootBlockOffset() const;

  // The faults of CORRUPT_WRITE and CORRUPT_RESTORE: the byte at this offset of the
  // region is stored inverted whenever a write of that kind writes it, and the write
  // still reports success.
  void CorruptWrittenByteAt(WriteKind kind, std::optional<uint32_t> offset) {
    (kind == WriteKind::Update ? corruptUpdate_ : corruptRestore_) = offset;
  }

 protected:
  // The part offset a write of kind over [offset, offset + length) stores inverted.
  std::optional<uint32_t> CorruptedByte(WriteKind kind, uint32_t offset, uint32_t length) const {
    const std::optional<uint32_t>& fault = kind == WriteKind::Update ? corruptUpdate_ : corruptRestore_;
    if (!fault || *fault >= Size()) return std::nullopt;
    const uint32_t at = RegionStart() + *fault;
    if (at < offset || at - offset >= length) return std::nullopt;
    return at;
  }

 private:
  std::optional<uint32_t> corruptUpdate_;
  std::optional<uint32_t> corruptRestore_;
};

// The size of the boot block at the region's top, and of the blocks a part is
// compared and told in.
constexpr uint32_t kBootBlockSize = 0x10000;
constexpr uint32_t kPartBlockSize = 0x10000;

inline uint32_t FlashChip::BootBlockOffset() const { return Size() > kBootBlockSize ? Size() - kBootBlockSize : 0; }

}  // namespace zentrel::driver
