// The flash part of the emulated machine: the ROM file of the machine folder, read where
// a request reads it and written whole-or-nothing. The file is the part's only copy:
// it is replaced atomically, so a failed write leaves it as it was, and a machine that
// another process programmed meanwhile is read as that process left it. The file is
// reached only through the machine folder held open since the driver started.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/flash_chip.h"
#include "platform/files/held_file_reader.h"
#include "platform/files/held_folder.h"

namespace zentrel::driver {

class EmulatedChip : public FlashChip {
 public:
  // Replaces the ROM file (its path given for the record) with the pieces one after the
  // other; must never leave a mixture of old and new bytes.
  using FileWriter = std::function<bool(const std::string& path, std::span<const std::string_view> pieces)>;

  // Opens the ROM file romName of the held machine folder; null with a reason when it
  // is missing, unreadable or larger than the largest ROM. Its size is the part's size
  // from then on; Lock takes the folder. Without a writer the folder replaces the file.
  static std::unique_ptr<EmulatedChip> Open(std::shared_ptr<platform::HeldFolder> folder, const std::string& romName,
                                            FileWriter writer, std::string* error);
  // A ROM held in memory only (nothing is written back or locked).
  explicit EmulatedChip(std::vector<uint8_t> rom);

  uint32_t Size() const override { return size_; }
  std::string Name() const override { return {}; }
  bool Read(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) override;
  bool ReadPart(uint8_t* dest, std::string* error) override { return Read(0, size_, dest, error); }
  bool Write(const uint8_t* bytes, const uint8_t* current, uint32_t offset, uint32_t length, WriteKind kind,
             std::string* error) override;
  // The ROM file as it is now, held open: the atomic replacement of a write leaves its
  // bytes to this opening.
  std::unique_ptr<PartImage> PinPart() override;
  bool StillInPlace(std::string* error) override;
  bool Lock(std::string* error) override;
  void Unlock() override;

 private:
  EmulatedChip() = default;
  // [offset, offset + length) as the file holds it now, or as held in memory.
  bool ReadBytes(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) const;
  std::string RomPath() const;

  uint32_t size_ = 0;
  std::vector<uint8_t> rom_;  // a ROM held in memory only; the file's bytes are never held
  std::shared_ptr<platform::HeldFolder> folder_;  // null for a ROM held in memory
  std::string romName_;
  FileWriter writer_;
  // The ROM file, opened through the folder once and held from one read to the next (a
  // read-back is a request per piece), let go of before every replacement.
  mutable std::mutex readLock_;
  mutable std::unique_ptr<platform::HeldFileReader> reader_;
};

}  // namespace zentrel::driver
