// The kernel driver's answers to the driver contract: every NT request of "\\.\flash"
// served by emulating the machine of the held folder (its machine.ini, its ROM file,
// its events.log), with the records, statuses, events.log lines and FAULTS of the
// Linux module (src/driver). Freestanding: no exceptions, RTTI or C++ library; every
// buffer a request names by address is one the frame carried (LentBuffers), found
// with its length or refused.
#pragma once

#include <stdint.h>

#include "driver/kernel/contract_records.h"
#include "driver/kernel/fixed_text.h"
#include "driver/kernel/machine_description.h"
#include "driver/kernel/machine_files.h"
#include "driver/kernel/sha256_digest.h"

namespace zentrel::kernel {

constexpr uint32_t kRomBlockSize = 0x10000;
constexpr uint32_t kMaxRomBlocks = 65;  // the firmware's lock-bit table has 65 entries
constexpr uint32_t kBootBlockSize = 0x10000;

// The caller's buffers a frame carries, each at the caller's own address.
class LentBuffers {
 public:
  static constexpr uint32_t kMost = 8;
  // False when the range is empty, past 4 GiB or the table is full.
  bool Add(uint32_t address, uint32_t length, uint8_t* bytes);
  // The bytes of [address, address + length), or null unless the whole range lies
  // inside one lent buffer.
  uint8_t* Resolve(uint32_t address, uint32_t length) const;

 private:
  uint32_t count_ = 0;
  uint32_t address_[kMost] = {};
  uint32_t length_[kMost] = {};
  uint8_t* bytes_[kMost] = {};
};

// What the driver handed out of the ROM, by digest, so that a programming request
// made from it is held against what the ROM holds when its write begins.
class ServedRanges {
 public:
  static constexpr uint32_t kMost = 16;
  void Note(uint32_t offset, const uint8_t* bytes, uint32_t length);
  bool StillHeldBy(const uint8_t* rom, uint32_t size) const;

 private:
  struct Range {
    uint32_t offset;
    uint32_t length;
    Digest digest;
  };
  Range ranges_[kMost] = {};
  uint32_t count_ = 0;  // oldest first
};

// Where two images of the ROM differ, in bytes and in 4 KiB blocks.
struct Difference {
  uint64_t bytes = 0;
  uint32_t blocks = 0;
  uint32_t first = 0;
  uint32_t last = 0;
  bool Any() const { return bytes != 0; }
};

struct ProgramReport;

class RequestCore {
 public:
  // Reads machine.ini and the ROM file's size through files; false with the reason
  // when the machine cannot be emulated. files must outlive the core.
  bool Start(const ZentrelMachineFiles* files, FixedLine* reason);

  // One request: true with the reply record in *reply, or false with the Windows error
  // of a failed device call in *error. in holds inSize bytes; outSize is the caller's room.
  bool Serve(uint32_t code, const uint8_t* in, uint32_t inSize, uint32_t outSize, const LentBuffers& lent,
             Record* reply, uint32_t* error);

  const MachineDescription& Description() const { return description_; }
  uint32_t RomSize() const { return romSize_; }

 private:
  // Firmware calls (firmware_calls.cpp).
  Record FirmwareCall(const Record& request, const LentBuffers& lent, const char* title);
  bool CallFirmware(Registers& registers, const LentBuffers& lent);
  bool GetRomInfo(Registers& registers, const LentBuffers& lent);
  bool SetChkSetupPasswd(Registers& registers, const LentBuffers& lent);

  // The ROM's requests (request_core.cpp).
  bool ReadRom(const Record& request, const LentBuffers& lent, Record* reply, uint32_t* error);
  Record CheckSupport(const Record& request);
  Record ReadChip(const Record& request, const LentBuffers& lent);

  // Programming and restoring (programming_run.cpp).
  bool ProgramRom(const Record& request, const LentBuffers& lent, Record* reply, uint32_t* error);
  Record RestoreRom(const Record& request, const LentBuffers& lent);
  void Program(const Record& request, const LentBuffers& lent, ProgramReport* report);
  void WriteHeld(const uint8_t* image, uint32_t written, uint8_t* before, uint8_t* now, ProgramReport* report);
  Difference WriteBack(const uint8_t* wanted, uint8_t* current, FixedLine* error);

  // [offset, offset + length) of the ROM file into dest; false with the reason.
  bool ReadRomBytes(uint32_t offset, uint32_t length, uint8_t* dest, FixedLine* reason);
  // Replaces the ROM file with wanted, one byte of it inverted at corrupt when given.
  bool WriteRomFile(const uint8_t* wanted, bool corrupt, uint32_t corruptAt, FixedLine* reason);
  bool InRom(uint32_t physical, uint32_t length) const;
  void AddRomPath(FixedLine* line) const;
  void Log(const FixedLine& line);
  void* Allocate(uint64_t bytes) { return files_->allocate(files_->context, bytes); }
  void Release(void* memory) {
    if (memory) files_->release(files_->context, memory);
  }

  const ZentrelMachineFiles* files_ = nullptr;
  MachineDescription description_;
  uint32_t romSize_ = 0;
  uint32_t physicalAddress_ = 0;
  uint32_t lockBitBase_ = 0;
  ServedRanges served_;
};

// The firmware's own calls (firmware_calls.cpp): the F segment query that precedes
// GetROMInfo, the programming function (which travels as a request of its own), and
// the title the updater gives a call (the name FAIL_REQUEST lists).
bool IsFSegmentQuery(const Record& request);
bool IsProgramFunction(const Registers& registers);
const char* FirmwareCallTitle(const Record& request);

// Where a and b differ over size bytes; and where actual differs from what writing
// written over [offset, offset + length) of before should have left.
Difference DifferenceOf(const uint8_t* a, const uint8_t* b, uint32_t size);
Difference DifferenceFromWrite(const uint8_t* actual, const uint8_t* before, const uint8_t* written, uint32_t offset,
                               uint32_t length, uint32_t size);
uint32_t TallyBlocks(uint32_t size);

}  // namespace zentrel::kernel
