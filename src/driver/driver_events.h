// The lines the emulated driver appends to events.log: the event's name, then
// key=value pairs. "request" for every request it answered or refused, "program" for
// every programming run.
#pragma once

#include <cstdint>
#include <string>

#include "driver/flash_programming.h"

namespace zentrel::driver {

std::string HexValue(uint32_t value);  // "0x1a"

// request title=GetROMInfo status=0x0 ah=0x0
std::string NtRequestLine(const char* title, uint32_t status, uint8_t ah);
// request title=GetROMInfo failure=0x0 ah=0x0
std::string LegacyRequestLine(const char* title, uint32_t failure, uint8_t ah);
// request title=GetROMData phys=0xfff00000 length=1048576 linear=0x10000000
std::string MapRequestLine(const char* title, uint32_t physical, uint32_t length, uint32_t linear);
// request title=GetROMData error=5
std::string FaultLine(const char* title, uint32_t error);
// request title=invalid code=0x222000 in=10 out=84 error=87
std::string InvalidRequestLine(uint32_t code, uint32_t inSize, uint32_t outSize, uint32_t error);
// program ecx=0x1 length=1048576 ah=0x0 written=1 module=0x10001000 changed=BYTES
// changed-blocks=K/N (4 KiB blocks of the whole part), and after a failed write
// " rom=unchanged|restored|damaged [differs=0xFIRST-0xLAST] error=REASON" (or, refused
// before writing, " busy=1" when another held the part, " refused=folder-changed|
// rom-changed", and the reason)
const char* RomStateName(ProgramResult result);
// restore length=1048576 ah=0x0 differed=BYTES [differs=0xFIRST-0xLAST] [busy=1] [error=REASON]
struct RestoreOutcome;
std::string RestoreLine(uint32_t length, uint8_t ah, const RestoreOutcome& outcome);
std::string ProgramLine(const ProgramArguments& arguments, const ProgramReport& report);

}  // namespace zentrel::driver
