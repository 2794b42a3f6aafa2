// A real flash chip driven through libflashrom: the internal programmer of this
// machine, an external programmer, or flashrom's dummy programmer emulating a chip in
// an image file (what tests use). Each operation brings the programmer up, probes the
// chip and takes it down again, so that the chip is never held between requests and a
// dummy chip's image file always shows what the chip holds; only the first read after
// opening (the driver's start-up) uses the programmer the opening brought up.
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
  // reason (flashrom's own lines have gone to log) when any of it fails. notes hears
  // what each write erased and wrote.
  static std::unique_ptr<FlashromChip> Open(const FlashromSettings& settings, FlashromLog log, ChipLog notes,
                                            std::string* error);
  ~FlashromChip() override;

  uint32_t Size() const override { return regionSize_; }
  std::string Name() const override { return name_; }
  bool Read(uint32_t offset, uint32_t length, uint8_t* dest, std::string* error) override;
  ProgramResult Program(const uint8_t* image, uint32_t length, bool writeBootBlock, std::string* error) override;
  bool Lock(std::string* error) override;
  void Unlock() override { lock_.Unlock(); }
  void LetGo() override;

  uint32_t ChipSize() const { return chipSize_; }
  uint32_t RegionOffset() const { return regionOffset_; }
  // The first and last offsets (within the region) where a failed write left other
  // bytes than before; meaningful after Program returned Changed.
  uint32_t FirstChanged() const { return firstChanged_; }
  uint32_t LastChanged() const { return lastChanged_; }

 private:
  class Session;
  FlashromChip() = default;
  bool ReadRegion(Session& session, std::vector<uint8_t>* chipImage, std::string* error);
  Session* Begin(std::unique_ptr<Session>* fresh, std::string* error);

  std::string programmerName_;
  std::string programmerParameters_;
  std::string probeName_;  // the chip's name once found
  std::string lockPath_;
  FlashromLog log_;
  ChipLog notes_;
  std::string name_;       // "vendor name" as flashrom reports them
  uint32_t chipSize_ = 0;
  uint32_t regionOffset_ = 0;
  uint32_t regionSize_ = 0;
  uint32_t firstChanged_ = 0;
  uint32_t lastChanged_ = 0;
  platform::PathLock lock_;
  std::unique_ptr<Session> held_;  // the opening's session, until the first use or LetGo
};

}  // namespace zentrel::driver
