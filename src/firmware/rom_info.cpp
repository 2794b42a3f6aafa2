#include "firmware/rom_info.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "firmware/driver_records.h"
#include "firmware/driver_visible.h"
#include "firmware/firmware_queries.h"
#include "firmware/request_channel.h"
#include "firmware/rom_settings.h"
#include "platform/device/driver_address.h"
#include "platform/win32api/message_box.h"
#include "records/end_reason.h"
#include "records/run_state.h"

namespace zentrel {
namespace {

// The F segment the 9x path maps: one byte short of 64 KiB, as the virtual device expects.
constexpr uint32_t kFSegmentPhysical = 0xF0000;
constexpr uint32_t kFSegmentMapLength = 0xFFFF;

// What the firmware writes through EDI: word 0 names fSegmentAddress, word 1 a further
// block whose first word names romTypeText. Lent to the driver for one request.
struct RomInfoTargets {
  uint32_t words[3] = {};
  uint32_t textBlock[2] = {};
};

void ShowNotSupported(uint32_t status, const char* caption) {
  char text[64];
  std::snprintf(text, sizeof text, "Function not supported, Status: 0x%X", status);
  NoteEndReason(text);
  platform::MessageBoxA(nullptr, text, caption, platform::MB_OK);
}

// The settings stand in for a firmware that cannot describe the ROM, when allowed.
bool DescribeFromCurrentDirectory(BiosImage& rom) {
  if (!RunNewModuleEnabled()) return false;
  const std::string& path = CurrentDirectorySettings();
  rom.physicalAddress = ReadRomSetting("ROMMAPING", path);
  rom.size = ReadRomSetting("ROMSIZE", path) * kRomBlockSize;
  rom.flags = ReadRomSetting("FLAG", path);
  RunStatus |= status::kRomInfoFromSettings;
  return true;
}

bool DescribeFromSettingsFile(BiosImage& rom) {
  const std::string& path = RunOptions.settingsPath;
  const uint32_t blocks = ReadRomSetting("ROMSIZE", path);
  // The lock-bit table has one entry per block; a larger ROM cannot be described.
  if (blocks > kMaxRomBlocks) return false;
  rom.physicalAddress = ReadRomSetting("ROMMAPING", path);
  rom.size = blocks * kRomBlockSize;
  rom.flags = ReadRomSetting("FLAG", path);
  const uint32_t lockBitBase = ReadRomSetting("LOCKBITADDRESS", path);
  for (uint32_t i = 0; i < blocks; ++i) rom.lockBitTable[i] = lockBitBase + i * kRomBlockSize;
  RunStatus |= status::kRomInfoFromSettings;
  return true;
}

// The description request of both families: the firmware writes into the record and
// reads the targets block, so both are lent to the driver for as long as this lives.
// Lent() is false when either could not be lent; the request is then left unprepared.
class DescriptionRequest {
 public:
  explicit DescriptionRequest(BiosImage& rom)
      : lentRecord_(&rom, sizeof rom), lentTargets_(&targets_, sizeof targets_) {
    if (!Lent()) return;
    targets_.words[0] = DriverVisibleAddress(&rom.fSegmentAddress, sizeof rom.fSegmentAddress);
    targets_.words[1] = lentTargets_.Address() + offsetof(RomInfoTargets, textBlock);
    targets_.textBlock[0] = DriverVisibleAddress(rom.romTypeText, sizeof rom.romTypeText);
    request.Eax = firmware::kRomFunction;
    request.Ebx = 0;
    request.Esi = DriverVisibleAddress(rom.lockBitTable, sizeof rom.lockBitTable);
    request.Edi = lentTargets_.Address();
  }
  DescriptionRequest(const DescriptionRequest&) = delete;
  DescriptionRequest& operator=(const DescriptionRequest&) = delete;

  bool Lent() const { return lentRecord_.Address() != 0 && lentTargets_.Address() != 0; }

  DriverRequest request;

 private:
  ScopedDriverVisibility lentRecord_;
  RomInfoTargets targets_;
  ScopedDriverVisibility lentTargets_;
};

void TakeFirmwareDescription(BiosImage& rom, const DriverRequest& reply) {
  rom.physicalAddress = reply.Edi;
  rom.size = (reply.Ecx & 0xFF) * kRomBlockSize;
  rom.flags = reply.Edx & 0xFF;
}

bool GetRomInfoNt(BiosImage& rom) {
  DriverRequest pre;
  pre.FSegment = 0xFFFFFFFF;
  DriverRequest preReply = pre;
  if (!SendFirmwareRequest(pre, &preReply, "GetROMInfo_Pre")) return false;
  rom.fSegmentAddress = preReply.FSegment;

  if (RunOptions.forceReadIni) return DescribeFromSettingsFile(rom);

  DescriptionRequest description(rom);
  if (!description.Lent()) return false;
  DriverRequest& request = description.request;
  request.FSegment = rom.fSegmentAddress;

  DriverRequest reply = request;
  if (!SendFirmwareRequest(request, &reply, "GetROMInfo")) {
    return DescribeFromCurrentDirectory(rom);  // the device-call message has been shown
  }
  if (reply.Status != kStatusNotSupported && reply.Ah() == 0) {
    TakeFirmwareDescription(rom, reply);
    rom.romInfoEbx = reply.Ebx;
    return true;
  }
  if (DescribeFromCurrentDirectory(rom)) return true;
  ShowNotSupported(reply.Ah(), "GetROMInfo");
  return false;
}

bool GetRomInfoLegacy(BiosImage& rom) {
  LegacyMapRequest map;
  map.PhysAddress = kFSegmentPhysical;
  map.Length = kFSegmentMapLength;
  SendLegacyMapRequest(&map);  // an unmapped segment leaves 0, which the firmware refuses
  rom.fSegmentAddress = map.LinearAddress;

  DescriptionRequest description(rom);
  if (!description.Lent()) return false;

  DriverRequest reply = description.request;
  SendFirmwareRequest(description.request, &reply, "GetROMInfo");
  if (reply.Status != kStatusNotSupported && reply.Ah() == 0) {
    TakeFirmwareDescription(rom, reply);
    return true;
  }
  return DescribeFromCurrentDirectory(rom);
}

bool GetRomDataNt(uint32_t physicalAddress, uint32_t length, uint8_t* destination) {
  DriverRequest request;
  request.PhysAddress = physicalAddress;
  request.DestBuffer = DriverVisibleAddress(destination, length);
  request.Length = length;
  // A destination the driver may not write is never sent.
  if (request.DestBuffer == 0) return false;
  DriverRequest reply = request;
  if (!SendReadRomRequest(request, &reply, "GetROMData")) return false;
  if (reply.Status == kStatusNotSupported) {
    ShowNotSupported(0, "GetROMData");
    return false;
  }
  RomInfo.romDataAddress = reply.Ebx;
  return true;
}

bool GetRomDataLegacy(uint32_t physicalAddress, uint32_t length, uint8_t* destination) {
  LegacyMapRequest map;
  map.PhysAddress = physicalAddress;
  map.Length = length;
  if (!SendLegacyMapRequest(&map)) return false;
  RomInfo.romDataAddress = map.LinearAddress;
  // The mapping is read only where the driver really lent length bytes.
  const void* mapped = platform::ResolveDriverAddress(map.LinearAddress, length);
  if (mapped == nullptr || (destination == nullptr && length != 0)) return false;
  if (length != 0) std::memcpy(destination, mapped, length);
  return true;
}

}  // namespace

bool GetROMInfo(BiosImage& rom) {
  std::memset(rom.romTypeText, 0, sizeof rom.romTypeText);
  return IsNtFamily() ? GetRomInfoNt(rom) : GetRomInfoLegacy(rom);
}

bool GetROMData(uint32_t physicalAddress, uint32_t length, uint8_t* destination) {
  return IsNtFamily() ? GetRomDataNt(physicalAddress, length, destination)
                      : GetRomDataLegacy(physicalAddress, length, destination);
}

}  // namespace zentrel
