// The 9x virtual device's requests on "\\.\TBVXD.VXD": register records with a failure
// word, physical mappings, and the programming record.
#include <cstring>

#include "driver/driver_events.h"
#include "driver/emulated_driver.h"
#include "driver/register_records.h"
#include "platform/device/device_table.h"

namespace zentrel::driver {

// False means the request itself failed: *error is set and out is left unwritten. A call the
// firmware did not carry out still returns true and tells so in the record's Failure word. No
// lengths are passed, so in and out must each hold the whole record that belongs to the code.
bool EmulatedDriver::HandleLegacy(uint32_t code, const uint8_t* in, uint8_t* out, uint32_t* error) {
  switch (code) {
    case IOCTL_VXD_FIRMWARE_CALL:
      EncodeRecord(LegacyFirmwareCall(DecodeRecord<LegacyRegisters>(in)), out);
      return true;
    case IOCTL_VXD_MAP_PHYSICAL: {
      auto request = DecodeRecord<LegacyMapRequest>(in);
      if (!LegacyMap(&request, error)) return false;
      EncodeRecord(request, out);
      return true;
    }
    case IOCTL_VXD_PROGRAM_ROM: {
      LegacyProgramRequest reply;
      if (!LegacyProgram(DecodeRecord<LegacyProgramRequest>(in), &reply, error)) return false;
      EncodeRecord(reply, out);
      return true;
    }
    default:
      *error = platform::ERROR_INVALID_FUNCTION;
      return false;
  }
}

LegacyRegisters EmulatedDriver::LegacyFirmwareCall(const LegacyRegisters& request) {
  LegacyRegisters reply = request;
  Registers registers = RegistersOf(request);
  const CallOutcome outcome = firmware_.Call(registers);
  StoreRegisters(registers, &reply);
  reply.Failure = outcome == CallOutcome::Done ? 0 : 1;
  // The title is taken from the request because registers now holds what the call left there,
  // while AH is the call's result.
  Record(LegacyRequestLine(FirmwareCallTitle(RegistersOf(request)), reply.Failure, registers.Ah()));
  return reply;
}

// Answers with an address inside a lent copy, not with the physical address. The copy covers the
// whole ROM or the whole F segment, and the request's distance from the start of that range is
// added to the copy's base: a range 0x1000 bytes into the ROM gives base + 0x1000.
bool EmulatedDriver::LegacyMap(LegacyMapRequest* request, uint32_t* error) {
  const uint32_t physical = request->PhysAddress;
  const uint32_t length = request->Length;
  const char* title = MapTitle(physical, length);
  // The sums are 64 bits wide so that a range running past 4 GiB cannot wrap round and seem to
  // fit: 0xFFFFFFFF plus a length of 2 gives 0x100000001, not 1.
  const bool fSegment =
      physical >= kFSegmentPhysical && uint64_t{physical} + length <= uint64_t{kFSegmentPhysical} + kFSegmentSize;
  uint32_t linear = 0;
  if (InRom(physical, length)) {
    const uint32_t base = LendCopy(&lentRom_, &lentRomAddress_, 0, machine_.romSize);
    if (base != 0) linear = base + (physical - machine_.physicalAddress);
  } else if (fSegment && machine_.romSize >= kFSegmentSize) {
    // The F segment shadows the ROM's top block.
    const uint32_t base =
        LendCopy(&lentFSegment_, &lentFSegmentAddress_, machine_.romSize - kFSegmentSize, kFSegmentSize);
    if (base != 0) linear = base + (physical - kFSegmentPhysical);
  } else {
    *error = platform::ERROR_INVALID_ADDRESS;
    Record(FaultLine(title, *error));
    return false;
  }
  // Both branches above leave linear at 0 when no copy could be lent, so 0 can never be handed out
  // as a valid address.
  if (linear == 0) {
    *error = platform::ERROR_NOT_ENOUGH_MEMORY;
    Record(FaultLine(title, *error));
    return false;
  }
  request->LinearAddress = linear;
  Record(MapRequestLine(title, physical, length, linear));
  return true;
}

bool EmulatedDriver::LegacyProgram(const LegacyProgramRequest& request, LegacyProgramRequest* out,
                                   uint32_t* error) {
  LegacyProgramRequest reply = request;
  Registers registers = RegistersOf(request);
  if (IdentifyFunction(registers) != FirmwareFunction::ProgramFlash) {
    registers.SetAh(kAhNotSupported);
    reply.Failure = 1;
  } else {
    // The 9x record has no image or length fields: the image is the parameter block's
    // first word, and the whole ROM is programmed.
    ProgramArguments arguments;
    arguments.ecx = request.Ecx;
    arguments.paramsAddress = request.Esi;
    arguments.paramsLength = 20;
    arguments.imageFromParams = true;
    arguments.length = machine_.romSize;
    arguments.moduleAddress = request.ProgramModule;
    arguments.lockTableAddress = request.LockTable;
    const ProgramReport report = RunProgrammer(arguments);
    if (report.busy) {
      *error = platform::ERROR_BUSY;
      Record(FaultLine("Program Flash ROM", *error));
      return false;
    }
    registers.SetAh(report.ah);
    // A part left damaged: where it differs from before (offsets of the whole part).
    if (report.failure == ProgramResult::Damaged) {
      registers.ebx = report.left.first;
      registers.edi = report.left.last;
    }
    reply.Failure = report.outcome == CallOutcome::Done ? 0 : 1;
  }
  StoreRegisters(registers, &reply);
  Record(LegacyRequestLine("Program Flash ROM", reply.Failure, registers.Ah()));
  *out = reply;
  return true;
}

}  // namespace zentrel::driver
