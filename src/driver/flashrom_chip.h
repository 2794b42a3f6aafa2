// A real flash chip driven through libflashrom: the internal programmer of this
// machine, an external programmer, or flashrom's dummy programmer emulating a chip in
// an image file (what tests use). Each request brings the programmer up, probes the
// chip and takes it down again at its end, so that the chip is never held between
// requests and a dummy chip's image file always shows what the chip holds: a read on
// its own, or everything a programming request does while it holds the chip (Hold to
// LetGo). The driver's start-up reads through the programmer the opening brought up.
// A read short of its range's end (the region's, or the whole chip's) reads the rest of
// it too, in the same start-up, and serves the following pieces from that one read:
// a read-back in pieces brings the programmer up once. Until its last piece the read
// keeps its share of the chip's lock, so that no writer can come between the pieces;
// anything else asked of the chip drops it first.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/flash_chip.h"
#include "driver/flashrom_log.h"
#include "driver/flashrom_settings.h"
#include "platform/files/held_file.h"
#include "platform/files/held_folder.h"

namespace zentrel::driver {


// Where flashrom's own error and warning lines go (the debug output, events.log).
using FlashromLog = ChipLog;

class FlashromChip : public FlashChip {
 public:
  // Checks the settings, probes the chip once and places the region; null with a
  // reason (flashrom's own lines have gone to log) when any of it fails.
  // Each use of the programmer, once it is taken down, is told to sessions ("flashrom
  // session read=BYTES write=BYTES": what was read of the chip, what was written).
  static std::unique_ptr<FlashromChip> Open(const FlashromSettings& settings, FlashromLog log, FlashromLog sessions,
                                            std::string* error);
  ~FlashromChip() override;

  uint32_t Size() const override { return regionSize_; }
  std::string Name() const override { return name_; }
  uint32_t PartSize() const override { return chipSize_; }
  uint32_t RegionStart() const override { return regionOffset_; }
  bool Read(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) override;
  bool ReadPart(uint8_t* dest, std::string* error) override;
  bool ReadPartRange(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) override;
  bool Write(const uint8_t* bytes, const uint8_t* current, uint32_t offset, uint32_t length, WriteKind kind,
             std::string* error) override;
  bool StillInPlace(std::string* error) override;
  bool FoundBusy() const override { return foundBusy_; }
  bool Lock(std::string* error) override;
  void Unlock() override;
  bool Hold(std::string* error) override;
  void LetGo() override;

 private:
  class Session;
  FlashromChip() = default;
  // libflashrom reads into and writes from buffers of the chip's size: one is held
  // while a request needs it, zeroed when allocated (pages never reached cost nothing
  // where the allocator maps them fresh) and given back once the request is done.
  struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  using ChipBuffer = std::unique_ptr<uint8_t, FreeBytes>;
  uint8_t* Buffer(std::string* error);

  // Reads [offset, offset + length) of the chip into chipImage (the chip's size).
  bool ReadChip(Session& session, uint32_t offset, uint32_t length, uint8_t* chipImage, std::string* error);
  // [offset, offset + length) of the chip, which lies before end: served from the read
  // kept for it, or read with the rest of [offset, end) kept for the next pieces.
  bool ReadAhead(uint32_t offset, uint32_t length, uint32_t end, uint8_t* dest, std::string* error);
  void DropReadAhead();
  Session* Begin(std::unique_ptr<Session>* fresh, std::string* error);
  // A chip another process is writing reads torn until that write is over (a dummy
  // chip's image is rewritten in place): a read outside this driver's own programming
  // shares the chip's lock with other readers, waiting a while for another's hold.
  bool LockForReading(std::string* error);
  void UnlockAfterReading();

  std::string programmerName_;
  std::string programmerParameters_;
  std::string probeName_;  // the chip's name once found
  std::shared_ptr<platform::HeldFolder> folder_;  // the machine folder as the driver opened it
  platform::HeldFile image_;  // the dummy programmer's chip image, when it names one
  bool folderLocked_ = false;
  bool programming_ = false;  // Lock holds the chip for this driver's own write
  bool foundBusy_ = false;    // the last read found another process writing
  FlashromLog log_;
  FlashromLog sessions_;
  ChipBuffer buffer_;        // the chip-sized buffer of the request under way
  bool ahead_ = false;       // a read is kept for the next pieces:
  uint32_t aheadStart_ = 0;  // [aheadStart_, aheadEnd_) of the chip, read and not yet served
  uint32_t aheadEnd_ = 0;
  bool aheadShared_ = false;  // the read kept its share of the lock
  std::string name_;       // "vendor name" as flashrom reports them
  uint32_t chipSize_ = 0;
  uint32_t regionOffset_ = 0;
  uint32_t regionSize_ = 0;
  std::unique_ptr<Session> held_;  // the opening's or Hold's session, until LetGo
};

}  // namespace zentrel::driver
