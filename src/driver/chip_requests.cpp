// The NT driver's requests on the whole flash part, which need nothing of what the part
// holds: its description and a read of any of its bytes (for a backup of the whole
// chip), and the writing back of a backup (a restore).
#include <cstring>

#include "driver/driver_events.h"
#include "driver/emulated_driver.h"
#include "driver/part_restore.h"
#include "driver/register_records.h"

namespace zentrel::driver {
namespace {

// Mode1 of a GetChipData request that asks for the chip's name (into DestBuffer, at most
// Length bytes with its NUL) instead of its bytes.
constexpr uint8_t kModeChipName = 1;

}  // namespace

DriverRequest EmulatedDriver::ReadChip(const DriverRequest& request) {
  DriverRequest reply = request;
  Registers registers = RegistersOf(request);
  const uint32_t partSize = chip_->PartSize();
  registers.ebx = partSize;
  registers.ecx = chip_->RegionStart();
  registers.edx = chip_->Size();
  if (request.Mode1 == kModeChipName) {
    const std::string name = chip_->Name();
    uint8_t* target = request.Length == 0 ? nullptr : memory_.Resolve(request.DestBuffer, request.Length);
    const bool fits = target != nullptr && name.size() < request.Length;
    if (fits) {
      std::memcpy(target, name.data(), name.size());
      target[name.size()] = 0;
    }
    registers.SetAh(fits && partSize != 0 ? kAhSuccess : kAhBadAddress);
    reply.Status = fits && partSize != 0 ? 0 : kStatusNotSupported;
    StoreRegisters(registers, &reply);
    Record(NtRequestLine("GetChipData", reply.Status, reply.Ah()));
    return reply;
  }
  std::string reason;
  uint8_t* destination = request.Length == 0 ? nullptr : memory_.Resolve(request.DestBuffer, request.Length);
  const bool inPart = request.PhysAddress <= partSize && request.Length <= partSize - request.PhysAddress;
  if (partSize == 0 || !inPart || (request.Length != 0 && destination == nullptr)) {
    registers.SetAh(kAhBadAddress);
    reply.Status = kStatusNotSupported;
  } else if (request.Length != 0 && !ReadPartRange(request.PhysAddress, request.Length, destination, &reason)) {
    Record("chip error=" + reason);
    registers.SetAh(kAhNotSupported);
    reply.Status = kStatusNotSupported;
  } else {
    registers.SetAh(kAhSuccess);
    reply.Status = 0;
  }
  StoreRegisters(registers, &reply);
  Record(NtRequestLine("GetChipData", reply.Status, reply.Ah()));
  return reply;
}

bool EmulatedDriver::ReadPartRange(uint32_t offset, uint32_t length, uint8_t* destination, std::string* error) {
  // Within the region the region's read serves; the rest is read by the part's range.
  const uint32_t start = chip_->RegionStart();
  if (offset >= start && offset - start <= chip_->Size() && length <= chip_->Size() - (offset - start)) {
    return chip_->Read(offset - start, length, destination, error);
  }
  return chip_->ReadPartRange(offset, length, destination, error);
}

DriverRequest EmulatedDriver::RestoreRom(const DriverRequest& request) {
  DriverRequest reply = request;
  Registers registers = RegistersOf(request);
  const uint8_t* backup = request.Length == 0 ? nullptr : memory_.Resolve(request.ImageBuffer, request.Length);
  RestoreOutcome outcome;
  if (backup == nullptr || (request.Length != chip_->Size() && request.Length != chip_->PartSize())) {
    outcome.refused = true;
    registers.SetAh(kAhBadAddress);
    reply.Status = kStatusNotSupported;
  } else {
    outcome = RestorePart(*chip_, backup, request.Length);
    reply.Status = 0;
    if (outcome.busy || !outcome.read) {
      registers.SetAh(kAhWriteFailed);
    } else if (outcome.left.Any()) {
      registers.SetAh(kAhWriteIncomplete);
      registers.ebx = outcome.left.first;
      registers.edi = outcome.left.last;
    } else {
      registers.SetAh(kAhSuccess);
    }
  }
  Record(RestoreLine(request.Length, registers.Ah(), outcome));
  StoreRegisters(registers, &reply);
  Record(NtRequestLine("Restore Flash ROM", reply.Status, reply.Ah()));
  return reply;
}

}  // namespace zentrel::driver
