// The register images inside the request records, in and out.
#pragma once

#include "driver/emulated_firmware.h"
#include "firmware/driver_records.h"

namespace zentrel::driver {

template <typename Record>
Registers RegistersOf(const Record& record) {
  Registers registers;
  registers.eax = record.Eax;
  registers.ebx = record.Ebx;
  registers.ecx = record.Ecx;
  registers.edx = record.Edx;
  registers.esi = record.Esi;
  registers.edi = record.Edi;
  return registers;
}

template <typename Record>
void StoreRegisters(const Registers& registers, Record* record) {
  record->Eax = registers.eax;
  record->Ebx = registers.ebx;
  record->Ecx = registers.ecx;
  record->Edx = registers.edx;
  record->Esi = registers.esi;
  record->Edi = registers.edi;
}

// NT: the firmware call that asks where the F segment lies (EAX 0, FSegment all ones).
inline bool IsFSegmentQuery(const DriverRequest& request) {
  return static_cast<uint16_t>(request.Eax) == 0 && request.FSegment == 0xFFFFFFFF;
}

// A firmware call's title. Programming travels as a request of its own, so as a plain
// firmware call it is an unknown function.
inline const char* FirmwareCallTitle(const Registers& registers) {
  const FirmwareFunction function = IdentifyFunction(registers);
  return FunctionTitle(function == FirmwareFunction::ProgramFlash ? FirmwareFunction::Unknown : function);
}

}  // namespace zentrel::driver
