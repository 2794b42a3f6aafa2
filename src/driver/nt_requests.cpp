// The NT driver's requests on "\\.\flash": 84-byte DriverRequest records in and out.
#include <cstring>

#include "driver/driver_events.h"
#include "driver/emulated_driver.h"
#include "driver/register_records.h"
#include "platform/device/device_table.h"

namespace zentrel::driver {
namespace {

uint32_t StatusOf(CallOutcome outcome) { return outcome == CallOutcome::Done ? 0 : kStatusNotSupported; }

}  // namespace

bool EmulatedDriver::HandleNt(uint32_t code, const uint8_t* in, uint8_t* out, uint32_t* error) {
  const auto request = DecodeRecord<DriverRequest>(in);
  DriverRequest reply;
  switch (code) {
    case IOCTL_FLASH_FIRMWARE_CALL: reply = FirmwareCall(request, TitleOf(code, in)); break;
    case IOCTL_FLASH_READ_ROM:
      if (!ReadRom(request, &reply, error)) return false;
      break;
    case IOCTL_FLASH_PROGRAM_ROM:
      if (!ProgramRom(request, &reply, error)) return false;
      break;
    case IOCTL_FLASH_CHECK_SUPPORT: reply = CheckSupport(request); break;
    case IOCTL_FLASH_READ_CHIP: reply = ReadChip(request); break;
    case IOCTL_FLASH_RESTORE_ROM: reply = RestoreRom(request); break;
    default:
      *error = platform::ERROR_INVALID_FUNCTION;
      return false;
  }
  EncodeRecord(reply, out);
  return true;
}

// The F segment query is answered from the configuration and does not reach the emulated firmware.
// Other calls run on a copy of the request's registers. The reply starts as a copy of the request,
// so fields without a register go back as sent.
DriverRequest EmulatedDriver::FirmwareCall(const DriverRequest& request, const char* title) {
  DriverRequest reply = request;
  if (IsFSegmentQuery(request)) {
    // The query before GetROMInfo: where the firmware's F segment lies.
    reply.FSegment = machine_.config.fSegment;
    reply.Status = 0;
    reply.Eax &= 0xFFFF00FFu;
  } else {
    Registers registers = RegistersOf(request);
    const CallOutcome outcome = firmware_.Call(registers);
    StoreRegisters(registers, &reply);
    reply.Status = StatusOf(outcome);
  }
  Record(NtRequestLine(title, reply.Status, reply.Ah()));
  return reply;
}

bool EmulatedDriver::ReadRom(const DriverRequest& request, DriverRequest* out, uint32_t* error) {
  DriverRequest reply = request;
  Registers registers = RegistersOf(request);
  uint8_t* destination = memory_.Resolve(request.DestBuffer, request.Length);
  std::string reason;
  if (destination == nullptr || !InRom(request.PhysAddress, request.Length)) {
    registers.SetAh(kAhBadAddress);
    reply.Status = kStatusNotSupported;
  } else if (!chip_->Read(request.PhysAddress - machine_.physicalAddress, request.Length, destination, &reason)) {
    Record("chip error=" + reason);
    // A chip another process is writing is not read: the caller is told so, as a
    // programming request would be.
    if (chip_->FoundBusy()) {
      *error = platform::ERROR_BUSY;
      Record(FaultLine("GetROMData", *error));
      return false;
    }
    registers.SetAh(kAhNotSupported);
    reply.Status = kStatusNotSupported;
  } else {
    served_.Note(request.PhysAddress - machine_.physicalAddress, destination, request.Length);
    // Handed back unchanged with the programming request: where the ROM was read.
    registers.ebx = request.PhysAddress;
    registers.SetAh(kAhSuccess);
    reply.Status = 0;
  }
  StoreRegisters(registers, &reply);
  Record(NtRequestLine("GetROMData", reply.Status, reply.Ah()));
  *out = reply;
  return true;
}

bool EmulatedDriver::ProgramRom(const DriverRequest& request, DriverRequest* out, uint32_t* error) {
  DriverRequest reply = request;
  Registers registers = RegistersOf(request);
  if (IdentifyFunction(registers) != FirmwareFunction::ProgramFlash) {
    registers.SetAh(kAhNotSupported);
    reply.Status = kStatusNotSupported;
  } else {
    ProgramArguments arguments;
    arguments.ecx = request.Ecx;
    arguments.paramsAddress = request.Esi;
    arguments.paramsLength = 24;
    arguments.imageAddress = request.ImageBuffer;
    arguments.length = request.Length;
    arguments.moduleAddress = request.ProgramModule;
    arguments.lockTableAddress = request.LockTable;
    const ProgramReport report = RunProgrammer(arguments);
    // Refused before writing (another program at it, a swapped folder, a ROM changed
    // since it was read): a driver error, the ROM untouched.
    if (RefuseProgramming(report, error)) return false;
    registers.SetAh(report.ah);
    // A part left damaged: where it differs from before (offsets of the whole part).
    if (report.failure == ProgramResult::Damaged) {
      registers.ebx = report.left.first;
      registers.edi = report.left.last;
    }
    reply.Status = StatusOf(report.outcome);
  }
  StoreRegisters(registers, &reply);
  Record(NtRequestLine("Program Flash ROM", reply.Status, reply.Ah()));
  *out = reply;
  return true;
}

// Decided by the configuration alone. The registers are not touched, so the AH in the event line
// is the one the caller sent.
DriverRequest EmulatedDriver::CheckSupport(const DriverRequest& request) {
  DriverRequest reply = request;
  reply.Status = machine_.config.supported ? 0 : kStatusNotSupported;
  Record(NtRequestLine("Check Support Zentrel", reply.Status, reply.Ah()));
  return reply;
}

}  // namespace zentrel::driver
