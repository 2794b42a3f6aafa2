// The flash part of the emulated machine: the ROM file of the machine folder, held once
// in memory and programmed whole-or-nothing. The file is replaced atomically before the
// held bytes change, so a failed write leaves both as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/flash_chip.h"
#include "platform/file_stamp.h"
#include "platform/path_lock.h"

namespace zentrel::driver {

class EmulatedChip : public FlashChip {
 public:
  // Replaces the ROM file with the pieces one after the other; must never leave a
  // mixture of old and new bytes.
  using FileWriter = std::function<bool(const std::string& path, std::span<const std::string_view> pieces)>;

  // Reads the ROM file; null with a reason when it is missing, unreadable or larger
  // than the largest ROM. lockPath: what Lock takes (the machine folder).
  static std::unique_ptr<EmulatedChip> Open(const std::string& romPath, std::string lockPath, FileWriter writer,
                                            std::string* error);
  // A ROM held in memory only (nothing is written back or locked).
  explicit EmulatedChip(std::vector<uint8_t> rom);

  uint32_t Size() const override { return static_cast<uint32_t>(rom_.size()); }
  std::string Name() const override { return {}; }
  bool Read(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) override;
  ProgramResult Program(const uint8_t* image, uint32_t length, bool writeBootBlock, std::string* error) override;
  bool Lock(std::string* error) override;
  void Unlock() override { lock_.Unlock(); }

  // The fault of CORRUPT_WRITE: the byte at this offset is stored inverted whenever a
  // programming run writes it, and the run still reports success.
  void CorruptWrittenByteAt(std::optional<uint32_t> offset) { corruptOffset_ = offset; }
  const std::vector<uint8_t>& Bytes() const { return rom_; }

 private:
  // Another process may have programmed the same machine since the file was read: the
  // held bytes follow the file before they are merged with an image.
  bool FollowTheFile(std::string* error);

  std::vector<uint8_t> rom_;
  std::string romPath_;
  std::string lockPath_;
  FileWriter writer_;
  std::optional<platform::FileStamp> stamp_;  // of the file the held bytes came from
  std::optional<uint32_t> corruptOffset_;
  platform::PathLock lock_;
};

}  // namespace zentrel::driver
