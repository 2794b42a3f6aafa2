// The firmware's programming function (0x9616/1): checks every buffer the request
// names, runs only a flash module whose "T!FR" tag it can see, and programs the image
// into the flash part with the boot-block rule of ECX bit 0, holding the part's lock
// from the first step to the last. The whole part is kept before the write (the one copy
// of it the request holds, or the emulated ROM file that stood then, held open) and read
// back once after it, a piece at a time; a write that left anything else than it should
// is undone there and then: the part written back as it was, and read back once more.
// That part as it was under the lock is also what the ROM handed out to the caller is
// held against.
#pragma once

#include <cstdint>
#include <optional>
#include <functional>
#include <string>

#include "driver/driver_memory.h"
#include "driver/emulated_firmware.h"
#include "driver/flash_chip.h"
#include "driver/machine.h"
#include "driver/part_difference.h"
#include "firmware/served_rom.h"

namespace zentrel::driver {

// ECX bits of the programming request.
constexpr uint32_t kProgramWriteBootBlock = 0x1;
constexpr uint32_t kProgramLoadCmosDefaults = 0x2;

struct ProgramArguments {
  uint32_t ecx = 0;
  uint32_t paramsAddress = 0;   // ESI: the parameter block
  uint32_t paramsLength = 0;    // its size: 24 bytes (NT) or 20 (9x)
  bool imageFromParams = false; // 9x: the image address is the block's first word
  uint32_t imageAddress = 0;    // NT: ImageBuffer
  uint32_t length = 0;          // bytes to program
  uint32_t moduleAddress = 0;   // the flash module ("T!FR")
  uint32_t lockTableAddress = 0;
};

// Why a programming request was refused before anything was written: the device call
// fails with its own error number, and the part is untouched.
enum class Refusal {
  None,
  Busy,           // another process holds the part
  FolderChanged,  // the machine folder or chip image is no longer the one opened
  RomChanged,     // the ROM no longer holds what was read from it
};

struct ProgramReport {
  CallOutcome outcome = CallOutcome::Done;
  uint8_t ah = kAhSuccess;
  bool written = false;
  uint32_t length = 0;  // what was asked to be programmed
  Refusal refusal = Refusal::None;
  // A write that failed: whether the part holds its old bytes (again), and why.
  std::optional<ProgramResult> failure;
  std::string error;
  // What the write changed in the part, measured from the part read before and after
  // (none told when the part could not be read).
  std::optional<PartDifference> changed;
  uint32_t partSize = 0;
  // Damaged: where the part still differs from what it held before.
  PartDifference left;
};

class FlashProgrammer {
 public:
  using Sleeper = std::function<void(uint32_t milliseconds)>;

  FlashProgrammer(const EmulatedMachine& machine, FlashChip& chip, DriverMemory& memory, const ServedRom& served,
                  Sleeper sleep)
      : machine_(machine), chip_(chip), memory_(memory), served_(served), sleep_(std::move(sleep)) {}

  // Takes the part's lock, spends PROGRAM_MS (a real part takes its time, whatever the
  // outcome), then resolves every buffer again before a byte is read. Before writing it
  // checks that the part is still the one opened, and refuses a ROM that no longer
  // holds what was served.
  ProgramReport Program(const ProgramArguments& arguments);

 private:
  ProgramReport ProgramLocked(const ProgramArguments& arguments);
  // Writes image over the region while the part is held and puts the part back if the
  // write left anything else.
  void WriteHeld(const uint8_t* image, uint32_t written, ProgramReport* report);

  const EmulatedMachine& machine_;
  FlashChip& chip_;
  DriverMemory& memory_;
  const ServedRom& served_;
  Sleeper sleep_;
};

}  // namespace zentrel::driver
