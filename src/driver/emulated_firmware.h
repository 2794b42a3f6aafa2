// The firmware interface of the emulated machine: register images in, register images
// out, with the completion code in AH. The functions are those the updater calls
// (GetROMInfo 0x9616/0, the setup-password functions of 0x9610, ZSBICheck 0x9610/0,
// the brand query 0x9604/0xF700); they answer from machine.ini and may write into the
// caller's memory only through addresses the DriverMemory resolves.
#pragma once

#include <cstdint>

#include "driver/driver_memory.h"
#include "driver/machine.h"

namespace zentrel::driver {

// Completion codes (AH).
constexpr uint8_t kAhSuccess = 0x00;
constexpr uint8_t kAhFailed = 0x01;        // the function ran and said no (a wrong password)
constexpr uint8_t kAhNotSupported = 0x86;  // no such function, or no flash module to run
constexpr uint8_t kAhBadAddress = 0x87;    // an address or length outside the caller's buffers
constexpr uint8_t kAhWriteFailed = 0x88;   // the flash part could not be written; it holds its old bytes
constexpr uint8_t kAhWriteIncomplete = 0x89;  // the write stopped part way: neither old nor new
constexpr uint8_t kAhWriteRestored = 0x8A;    // the write failed; the part was put back and verified

// ZSBICheck's BX: the interface revision.
constexpr uint16_t kZsbiRevision = 0x0100;

struct Registers {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;

  uint16_t Ax() const { return static_cast<uint16_t>(eax); }
  uint16_t Bx() const { return static_cast<uint16_t>(ebx); }
  void SetAh(uint8_t ah) { eax = (eax & 0xFFFF00FFu) | (uint32_t{ah} << 8); }
  uint8_t Ah() const { return static_cast<uint8_t>(eax >> 8); }
};

enum class FirmwareFunction {
  GetRomInfo,         // AX 0x9616, BX 0
  ProgramFlash,       // AX 0x9616, BX 1 (the programming requests only)
  SetChkSetupPasswd,  // AX 0x9610, BL 0x08, BH the key mode (not 1)
  AskSetupPasswd,     // AX 0x9610, BX 0x0108
  ZsbiCheck,          // AX 0x9610, BX 0
  AskIsTavikModel,    // AX 0x9604, BX 0xF700
  Unknown,
};

FirmwareFunction IdentifyFunction(const Registers& registers);
// The request title the updater gives the function ("GetROMInfo", ...); "unknown".
const char* FunctionTitle(FirmwareFunction function);

// How a call ended. Done: carried out, AH holds its completion code. NotSupported and
// Refused are replies the caller sees as "not carried out" (Status 0xFFFFFFFF or a
// failure word), with AH 0x86 or 0x87.
enum class CallOutcome { Done, NotSupported, Refused };

class EmulatedFirmware {
 public:
  EmulatedFirmware(const EmulatedMachine& machine, DriverMemory& memory) : machine_(machine), memory_(memory) {}

  // Runs the function the registers name. ProgramFlash is not answered here: it comes
  // as a programming request of its own (FlashProgrammer).
  CallOutcome Call(Registers& registers);

 private:
  CallOutcome GetRomInfo(Registers& registers);
  CallOutcome SetChkSetupPasswd(Registers& registers);

  const EmulatedMachine& machine_;
  DriverMemory& memory_;
};

}  // namespace zentrel::driver
