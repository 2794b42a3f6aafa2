#include "driver/emulated_chip.h"

#include <algorithm>
#include <cstring>

#include "driver/machine.h"
#include "driver/part_image.h"
#include "platform/files/pinned_file.h"

namespace zentrel::driver {
namespace {

constexpr uint64_t kLargestRom = uint64_t{kMaxRomBlocks} * kRomBlockSize;

std::string_view Piece(const uint8_t* bytes, size_t length) {
  return std::string_view(reinterpret_cast<const char*>(bytes), length);
}

class PinnedRom : public PartImage {
 public:
  bool Read(uint32_t offset, uint32_t length, uint8_t* dest) const override {
    return length == 0 || file.ReadRange(offset, dest, length);
  }
  platform::PinnedFile file;
};

}  // namespace

std::unique_ptr<EmulatedChip> EmulatedChip::Open(std::shared_ptr<platform::HeldFolder> folder,
                                                 const std::string& romName, FileWriter writer, std::string* error) {
  const std::string romPath = folder->Path() + romName;
  // The size alone: a wrong file name never pulls a huge file into memory, and the
  // bytes are read only where a request reads them.
  auto reader = std::make_unique<platform::HeldFileReader>(*folder, romName);
  uint64_t size = 0;
  switch (reader->ReadRange(0, nullptr, 0, &size)) {
    case platform::ReadResult::Ok:
      if (size <= kLargestRom) break;
      [[fallthrough]];
    case platform::ReadResult::Failed:
      *error = "the ROM file " + romPath + " cannot be read or is larger than 65 blocks of 64 KiB";
      return nullptr;
    case platform::ReadResult::Missing:
      *error = "the ROM file " + romPath + " does not exist";
      return nullptr;
  }
  std::unique_ptr<EmulatedChip> chip(new EmulatedChip());
  chip->size_ = static_cast<uint32_t>(size);
  chip->folder_ = std::move(folder);
  chip->romName_ = romName;
  chip->writer_ = std::move(writer);
  chip->reader_ = std::move(reader);
  return chip;
}

EmulatedChip::EmulatedChip(std::vector<uint8_t> rom) : size_(static_cast<uint32_t>(rom.size())), rom_(std::move(rom)) {}

std::string EmulatedChip::RomPath() const { return folder_ ? folder_->Path() + romName_ : std::string(); }

bool EmulatedChip::ReadBytes(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) const {
  if (!folder_) {
    if (length != 0) std::memcpy(dest, rom_.data() + offset, length);
    return true;
  }
  // Another process may have programmed the same machine since the file was opened:
  // what it left is what the part holds, as long as it is the same part. The file is
  // held between the reads and opened again once another replaced it.
  uint64_t now = 0;
  const std::lock_guard<std::mutex> hold(readLock_);
  const platform::ReadResult read = reader_->ReadRange(offset, dest, length, &now);
  if (read != platform::ReadResult::Missing && now != size_) {
    *error = "the ROM file " + RomPath() + " changed its size";
    return false;
  }
  if (read != platform::ReadResult::Ok) {
    *error = "the ROM file " + RomPath() + (read == platform::ReadResult::Missing ? " no longer exists" : " cannot be read");
    return false;
  }
  return true;
}

bool EmulatedChip::Read(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) {
  if (offset > size_ || length > size_ - offset) {
    *error = "the range lies outside the ROM";
    return false;
  }
  return ReadBytes(offset, length, dest, error);
}

std::unique_ptr<PartImage> EmulatedChip::PinPart() {
  if (!folder_) return nullptr;
  auto rom = std::make_unique<PinnedRom>();
  uint64_t size = 0;
  if (!rom->file.Open(*folder_, romName_) || !rom->file.Size(&size) || size != size_) return nullptr;
  return rom;
}

// The file is replaced whole: its old bytes where the write does not reach (from
// current, else from the file as it is), the new ones where it does (one of them
// inverted when the machine's fault asks).
bool EmulatedChip::Write(const uint8_t* bytes, const uint8_t* current, uint32_t offset, uint32_t length,
                         WriteKind kind, std::string* error) {
  if (bytes == nullptr || offset > size_ || length > size_ - offset) {
    *error = "the range lies outside the ROM";
    return false;
  }
  const uint32_t end = offset + length;
  // What the write does not reach, when no copy of the part is at hand: at most the
  // kept boot block.
  std::vector<uint8_t> head;
  std::vector<uint8_t> tail;
  if (current == nullptr && (offset != 0 || end != size_)) {
    head.resize(offset);
    tail.resize(size_ - end);
    if (!ReadBytes(0, offset, head.data(), error) || !ReadBytes(end, size_ - end, tail.data(), error)) return false;
  }
  const uint8_t* before = current == nullptr ? head.data() : current;
  const uint8_t* after = current == nullptr ? tail.data() : current + end;
  const std::optional<uint32_t> fault = CorruptedByte(kind, offset, length);
  const bool corrupt = fault.has_value();
  const uint32_t at = corrupt ? *fault - offset : 0;  // the fault within bytes
  const uint8_t inverted = corrupt ? static_cast<uint8_t>(~bytes[at]) : 0;
  if (!folder_) {
    std::memcpy(rom_.data() + offset, bytes, length);
    if (corrupt) rom_[*fault] = inverted;
    return true;
  }
  std::vector<std::string_view> pieces;
  if (offset != 0) pieces.push_back(Piece(before, offset));
  if (corrupt) {
    pieces.push_back(Piece(bytes, at));
    pieces.push_back(Piece(&inverted, 1));
    pieces.push_back(Piece(bytes + at + 1, length - at - 1));
  } else {
    pieces.push_back(Piece(bytes, length));
  }
  if (end != size_) pieces.push_back(Piece(after, size_ - end));
  // The file held would stay the old one: the next read opens the new file.
  {
    const std::lock_guard<std::mutex> hold(readLock_);
    reader_->Release();
  }
  const bool replaced = writer_ ? writer_(RomPath(), pieces) : folder_->WriteFileAtomically(romName_, pieces);
  if (!replaced) {
    *error = "the ROM file " + RomPath() + " could not be replaced";
    return false;
  }
  return true;
}

bool EmulatedChip::StillInPlace(std::string* error) {
  if (!folder_ || folder_->StillAtPath()) return true;
  *error = "the machine folder " + folder_->Path() + " is no longer the folder opened";
  return false;
}

bool EmulatedChip::Lock(std::string* error) {
  if (!folder_) return true;
  bool busy = false;
  return folder_->TryLock(&busy, error);
}

void EmulatedChip::Unlock() {
  if (folder_) folder_->Unlock();
}

}  // namespace zentrel::driver
