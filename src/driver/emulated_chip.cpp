/*
 * Keeps a ROM image in memory and programs it by writing the backing file first and the held bytes
 * second. Open loads the image and notes the file's stamp. Program lets FollowTheFile reload the
 * image when that stamp differs, joins the new bytes with the held ones it must keep, and hands
 * the pieces to the writer. An empty ROM path means an image in memory alone, for which the file
 * steps are skipped.
 */
#include "driver/emulated_chip.h"

#include <algorithm>
#include <cstring>

#include "driver/machine.h"
#include "platform/atomic_file.h"

namespace zentrel::driver {
namespace {

// ReadRomFile's error text spells this limit out as 65 blocks of 64 KiB, so the two must change
// together.
constexpr size_t kLargestRom = size_t{kMaxRomBlocks} * kRomBlockSize;

// The whole file, refusing one larger than the largest ROM so that a wrong file name
// never pulls a huge file into memory.
bool ReadRomFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  switch (platform::ReadWholeFile(path, bytes, kLargestRom)) {
    case platform::ReadResult::Ok:
      return true;
    case platform::ReadResult::Missing:
      *error = "the ROM file " + path + " does not exist";
      return false;
    case platform::ReadResult::Failed:
      break;
  }
  *error = "the ROM file " + path + " cannot be read or is larger than 65 blocks of 64 KiB";
  return false;
}

std::string_view Piece(const uint8_t* bytes, size_t length) {
  return std::string_view(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

std::unique_ptr<EmulatedChip> EmulatedChip::Open(const std::string& romPath, std::string lockPath,
                                                 FileWriter writer, std::string* error) {
  auto chip = std::make_unique<EmulatedChip>(std::vector<uint8_t>());
  // The stamp is taken before the read: if the file is replaced in between, the stamp is too old
  // and the next Program reloads. The other order could pair old bytes with a new stamp and hide
  // the change.
  chip->stamp_ = platform::StampOf(romPath);
  if (!ReadRomFile(romPath, &chip->rom_, error)) return nullptr;
  chip->romPath_ = romPath;
  chip->lockPath_ = std::move(lockPath);
  chip->writer_ = std::move(writer);
  return chip;
}

EmulatedChip::EmulatedChip(std::vector<uint8_t> rom) : rom_(std::move(rom)) {}

bool EmulatedChip::Read(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) {
  // Comparing length with what remains after offset avoids the sum offset + length, which could
  // wrap in 32 bits; the first test keeps the subtraction from going below zero.
  if (offset > rom_.size() || length > rom_.size() - offset) {
    *error = "the range lies outside the ROM";
    return false;
  }
  if (length != 0) std::memcpy(dest, rom_.data() + offset, length);
  return true;
}

bool EmulatedChip::FollowTheFile(std::string* error) {
  if (romPath_.empty()) return true;
  const std::optional<platform::FileStamp> now = platform::StampOf(romPath_);
  // A file without a stamp never counts as unchanged, so it falls through to the read, which
  // supplies the error text.
  if (now && now == stamp_) return true;
  std::vector<uint8_t> current;
  if (!ReadRomFile(romPath_, &current, error)) return false;
  if (current.size() != rom_.size()) {
    *error = "the ROM file " + romPath_ + " changed its size";
    return false;
  }
  rom_ = std::move(current);
  stamp_ = now;
  return true;
}

ProgramResult EmulatedChip::Program(const uint8_t* image, uint32_t length, bool writeBootBlock, std::string* error) {
  if (length == 0 || length > Size() || image == nullptr) return ProgramResult::BadLength;
  if (!FollowTheFile(error)) return ProgramResult::Unchanged;
  // Without the boot block the run stops at BootBlockOffset(): if that were 0xF0000, a
  // 0x100000-byte image would write 0xF0000 bytes and keep the top 0x10000. A shorter image that
  // ends below the offset is written whole.
  const uint32_t written = writeBootBlock ? length : std::min(length, BootBlockOffset());
  const std::optional<uint32_t> corrupt =
      corruptOffset_ && *corruptOffset_ < written ? corruptOffset_ : std::nullopt;
  if (!romPath_.empty()) {
    // The new file from its pieces: the image's bytes (one of them inverted when the
    // fault asks), then the held bytes the run does not write.
    const uint8_t inverted = corrupt ? static_cast<uint8_t>(~image[*corrupt]) : 0;
    std::vector<std::string_view> pieces;
    if (corrupt) {
      // With the fault at 5 and 10 bytes to write, the pieces are 5, 1 and 4 bytes long. They are
      // views, so image and inverted must outlive the writer call.
      pieces = {Piece(image, *corrupt), Piece(&inverted, 1), Piece(image + *corrupt + 1, written - *corrupt - 1)};
    } else {
      pieces = {Piece(image, written)};
    }
    pieces.push_back(Piece(rom_.data() + written, rom_.size() - written));
    if (!writer_ || !writer_(romPath_, pieces)) {
      *error = "the ROM file " + romPath_ + " could not be replaced";
      return ProgramResult::Unchanged;
    }
    // The run's own write changes the file, so its new stamp is kept; otherwise the next run would
    // reload bytes it already holds.
    stamp_ = platform::StampOf(romPath_);
  }
  std::memcpy(rom_.data(), image, written);
  if (corrupt) rom_[*corrupt] = static_cast<uint8_t>(~image[*corrupt]);
  return ProgramResult::Written;
}

bool EmulatedChip::Lock(std::string* error) {
  if (lockPath_.empty()) return true;
  bool busy = false;
  return lock_.TryLock(lockPath_, &busy, error);
}

}  // namespace zentrel::driver
