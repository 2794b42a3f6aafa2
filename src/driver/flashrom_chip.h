// A real flash chip driven through libflashrom: the internal programmer of this
// machine, an external programmer, or flashrom's dummy programmer emulating a chip in
// an image file (what tests use). Each request brings the programmer up, probes the
// chip and takes it down again at its end, so that the chip is never held between
// requests and a dummy chip's image file always shows what the chip holds: a read on
// its own, or everything a programming request does while it holds the chip (Hold to
// LetGo). The driver's start-up reads through the programmer the opening brought up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/flash_chip.h"
#include "driver/flashrom_log.h"
#include "driver/flashrom_settings.h"
#include "platform/files/path_lock.h"

namespace zentrel::driver {


// Where flashrom's own error and warning lines go (the debug output, events.log).
using FlashromLog = ChipLog;

class FlashromChip : public FlashChip {
 public:
  // Checks the settings, probes the chip once and places the region; null with a
  // reason (flashrom's own lines have gone to log) when any of it fails.
  static std::unique_ptr<FlashromChip> Open(const FlashromSettings& settings, FlashromLog log, std::string* error);
  ~FlashromChip() override;

  uint32_t Size() const override { return regionSize_; }
  std::string Name() const override { return name_; }
  uint32_t PartSize() const override { return chipSize_; }
  uint32_t RegionStart() const override { return regionOffset_; }
  bool Read(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) override;
  bool ReadPart(uint8_t* dest, std::string* error) override;
  bool Write(const uint8_t* wanted, const uint8_t* current, uint32_t offset, uint32_t length, WriteKind kind,
             std::string* error) override;
  bool Lock(std::string* error) override;
  void Unlock() override { lock_.Unlock(); }
  bool Hold(std::string* error) override;
  void LetGo() override;

 private:
  class Session;
  FlashromChip() = default;
  // Reads [offset, offset + length) of the chip into chipImage (the chip's size).
  bool ReadChip(Session& session, uint32_t offset, uint32_t length, uint8_t* chipImage, std::string* error);
  Session* Begin(std::unique_ptr<Session>* fresh, std::string* error);

  std::string programmerName_;
  std::string programmerParameters_;
  std::string probeName_;  // the chip's name once found
  std::string lockPath_;
  FlashromLog log_;
  std::string name_;       // "vendor name" as flashrom reports them
  uint32_t chipSize_ = 0;
  uint32_t regionOffset_ = 0;
  uint32_t regionSize_ = 0;
  platform::PathLock lock_;
  std::unique_ptr<Session> held_;  // the opening's or Hold's session, until LetGo
};

}  // namespace zentrel::driver
