#include "firmware/chip_requests.h"

#include <cstring>

#include "firmware/driver_records.h"
#include "firmware/driver_visible.h"
#include "firmware/request_channel.h"

namespace zentrel {
namespace {

constexpr uint8_t kModeChipName = 1;
constexpr uint32_t kChipNameCapacity = 64;

}  // namespace

bool DescribeChip(ChipDescription* description) {
  if (!IsNtFamily()) return false;
  char name[kChipNameCapacity] = {};
  ScopedDriverVisibility lentName(name, sizeof name);
  if (lentName.Address() == 0) return false;
  DriverRequest request;
  request.Mode1 = kModeChipName;
  request.DestBuffer = lentName.Address();
  request.Length = sizeof name;
  DriverRequest reply = request;
  if (!SendChipRequest(IOCTL_FLASH_READ_CHIP, request, &reply, "GetChipData") || reply.Status != 0) return false;
  description->partSize = reply.Ebx;
  description->regionStart = reply.Ecx;
  description->regionSize = reply.Edx;
  description->name.assign(name, strnlen(name, sizeof name));
  return description->partSize != 0;
}

bool ReadChip(uint32_t offset, uint32_t length, uint8_t* destination) {
  const uint32_t address = DriverVisibleAddress(destination, length);
  if (address == 0 || !IsNtFamily()) return false;
  DriverRequest request;
  request.PhysAddress = offset;
  request.DestBuffer = address;
  request.Length = length;
  DriverRequest reply = request;
  return SendChipRequest(IOCTL_FLASH_READ_CHIP, request, &reply, "GetChipData") && reply.Status == 0;
}

RestoreResult RestoreChip(const uint8_t* bytes, uint32_t length, PartAfterFailure* damage) {
  const uint32_t address = DriverVisibleAddress(bytes, length);
  if (address == 0 || !IsNtFamily()) return RestoreResult::Refused;
  DriverRequest request;
  request.ImageBuffer = address;
  request.Length = length;
  DriverRequest reply = request;
  if (!SendChipRequest(IOCTL_FLASH_RESTORE_ROM, request, &reply, "Restore Flash ROM") || reply.Status != 0) {
    return RestoreResult::Refused;
  }
  switch (reply.Ah()) {
    case 0: return RestoreResult::Restored;
    case program::kAhDamaged:
      *damage = {PartAfterFailure::State::Damaged, reply.Ebx, reply.Edi};
      return RestoreResult::Damaged;
    default: return RestoreResult::Unchanged;
  }
}

}  // namespace zentrel
