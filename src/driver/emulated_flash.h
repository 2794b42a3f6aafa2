// The flash ROM of the emulated machine: its bytes at their physical address, read
// back by range and programmed whole-or-nothing. The top 64 KiB block is the boot block
// (where an x86 machine's reset code lives): it is written only when asked to.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrel::driver {

class EmulatedFlash {
 public:
  // Replaces the ROM file; must never leave a mixture of old and new bytes.
  using FileWriter = std::function<bool(const std::string& path, std::string_view bytes)>;

  // romPath empty: the ROM lives in memory only (nothing is written back).
  EmulatedFlash(std::vector<uint8_t> rom, uint32_t physicalAddress, std::string romPath, FileWriter writer);

  uint32_t Size() const { return static_cast<uint32_t>(rom_.size()); }
  uint32_t PhysicalAddress() const { return physicalAddress_; }
  uint32_t BootBlockOffset() const;
  const std::vector<uint8_t>& Bytes() const { return rom_; }

  // True when [physical, physical + length) lies wholly inside the ROM.
  bool Contains(uint32_t physical, uint32_t length) const;
  // Copies that range to dest; false (nothing copied) when it is not inside the ROM.
  bool Read(uint32_t physical, uint32_t length, uint8_t* dest) const;

  // A fault of the part: the byte at this ROM offset is stored inverted whenever a
  // programming run writes it, and the run still reports success.
  void CorruptWrittenByteAt(std::optional<uint32_t> offset) { corruptOffset_ = offset; }

  enum class ProgramResult { Written, BadLength, WriteFailed };
  // Programs the first length bytes of image (1 to Size()) over the ROM's first bytes;
  // the boot block keeps its bytes unless writeBootBlock. The ROM file is replaced first:
  // when that fails, the ROM keeps its old contents in memory and on disk.
  ProgramResult Program(const uint8_t* image, uint32_t length, bool writeBootBlock);

 private:
  std::vector<uint8_t> rom_;
  uint32_t physicalAddress_;
  std::string romPath_;
  FileWriter writer_;
  std::optional<uint32_t> corruptOffset_;
};

}  // namespace zentrel::driver
