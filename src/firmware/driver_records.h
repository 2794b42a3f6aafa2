// The records exchanged with the flash driver, byte for byte, and the control codes.
// Each record is encoded and decoded here only; the layouts are checked at compile
// time. Both sides (the firmware layer and the emulated driver) include this header.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zentrel {

static_assert(std::endian::native == std::endian::little,
              "the records are little-endian images of the firmware's registers");

// Control codes: device type 0x22, METHOD_BUFFERED, FILE_ANY_ACCESS.
constexpr uint32_t ControlCode(uint32_t function) { return (0x22u << 16) | (function << 2); }
constexpr uint32_t IOCTL_FLASH_FIRMWARE_CALL = ControlCode(0x800);
constexpr uint32_t IOCTL_FLASH_READ_ROM = ControlCode(0x804);
constexpr uint32_t IOCTL_FLASH_PROGRAM_ROM = ControlCode(0x805);
constexpr uint32_t IOCTL_FLASH_CHECK_SUPPORT = ControlCode(0x806);
// The whole flash part: its description and bytes, and a backup written back.
constexpr uint32_t IOCTL_FLASH_READ_CHIP = ControlCode(0x807);
constexpr uint32_t IOCTL_FLASH_RESTORE_ROM = ControlCode(0x808);
constexpr uint32_t IOCTL_VXD_FIRMWARE_CALL = ControlCode(0x900);
constexpr uint32_t IOCTL_VXD_MAP_PHYSICAL = ControlCode(0x901);
constexpr uint32_t IOCTL_VXD_PROGRAM_ROM = ControlCode(0x902);
static_assert(IOCTL_FLASH_FIRMWARE_CALL == 0x222000);
static_assert(IOCTL_FLASH_READ_ROM == 0x222010);
static_assert(IOCTL_FLASH_PROGRAM_ROM == 0x222014);
static_assert(IOCTL_FLASH_CHECK_SUPPORT == 0x222018);
static_assert(IOCTL_FLASH_READ_CHIP == 0x22201C);
static_assert(IOCTL_FLASH_RESTORE_ROM == 0x222020);
static_assert(IOCTL_VXD_FIRMWARE_CALL == 0x222400);
static_assert(IOCTL_VXD_MAP_PHYSICAL == 0x222404);
static_assert(IOCTL_VXD_PROGRAM_ROM == 0x222408);

constexpr uint32_t kStatusNotSupported = 0xFFFFFFFF;

// The brand signature the firmware hands back in DX to AskIsTavikModel: two ASCII
// letters, the first in the high byte.
constexpr uint16_t kBrandSignature = static_cast<uint16_t>(('Z' << 8) | 'T');

// The 84-byte record of the NT driver.
struct DriverRequest {
  uint32_t Status = 0;
  uint32_t Eax = 0;
  uint32_t Ebx = 0;
  uint32_t Ecx = 0;
  uint32_t Edx = 0;
  uint32_t Esi = 0;
  uint32_t Edi = 0;
  uint8_t reserved28[12] = {};
  uint8_t Mode1 = 0;
  uint8_t Mode2 = 0;
  uint8_t reserved42[2] = {};
  uint32_t PhysAddress = 0;
  uint32_t ImageBuffer = 0;
  uint32_t reserved52 = 0;
  uint32_t DestBuffer = 0;
  uint32_t Length = 0;
  uint32_t ProgramModule = 0;
  uint32_t LockTable = 0;
  uint32_t FSegment = 0;
  uint32_t RomFlags = 0;
  uint32_t RomInfoEbx = 0;

  uint8_t Ah() const { return static_cast<uint8_t>(Eax >> 8); }
};
static_assert(sizeof(DriverRequest) == 84);
static_assert(offsetof(DriverRequest, Status) == 0);
static_assert(offsetof(DriverRequest, Eax) == 4);
static_assert(offsetof(DriverRequest, Ebx) == 8);
static_assert(offsetof(DriverRequest, Ecx) == 12);
static_assert(offsetof(DriverRequest, Edx) == 16);
static_assert(offsetof(DriverRequest, Esi) == 20);
static_assert(offsetof(DriverRequest, Edi) == 24);
static_assert(offsetof(DriverRequest, Mode1) == 40);
static_assert(offsetof(DriverRequest, Mode2) == 41);
static_assert(offsetof(DriverRequest, PhysAddress) == 44);
static_assert(offsetof(DriverRequest, ImageBuffer) == 48);
static_assert(offsetof(DriverRequest, DestBuffer) == 56);
static_assert(offsetof(DriverRequest, Length) == 60);
static_assert(offsetof(DriverRequest, ProgramModule) == 64);
static_assert(offsetof(DriverRequest, LockTable) == 68);
static_assert(offsetof(DriverRequest, FSegment) == 72);
static_assert(offsetof(DriverRequest, RomFlags) == 76);
static_assert(offsetof(DriverRequest, RomInfoEbx) == 80);

// The 9x virtual device's register record (32 bytes).
struct LegacyRegisters {
  uint32_t Eax = 0;
  uint32_t Ebx = 0;
  uint32_t Ecx = 0;
  uint32_t Edx = 0;
  uint32_t Esi = 0;
  uint32_t Edi = 0;
  uint32_t reserved24 = 0;
  uint32_t Failure = 0;  // out: non-zero when the call was not carried out
};
static_assert(sizeof(LegacyRegisters) == 32);
static_assert(offsetof(LegacyRegisters, Edi) == 20);
static_assert(offsetof(LegacyRegisters, Failure) == 28);

// 9x: map a physical range into the process (12 bytes).
struct LegacyMapRequest {
  uint32_t PhysAddress = 0;
  uint32_t Length = 0;
  uint32_t LinearAddress = 0;  // out
};
static_assert(sizeof(LegacyMapRequest) == 12);
static_assert(offsetof(LegacyMapRequest, LinearAddress) == 8);

// 9x: the programming request (40 bytes).
struct LegacyProgramRequest {
  uint32_t Eax = 0;
  uint32_t Ebx = 0;
  uint32_t Ecx = 0;
  uint32_t Edx = 0;
  uint32_t Esi = 0;
  uint32_t Edi = 0;
  uint32_t reserved24 = 0;
  uint32_t Failure = 0;
  uint32_t ProgramModule = 0;
  uint32_t LockTable = 0;
};
static_assert(sizeof(LegacyProgramRequest) == 40);
static_assert(offsetof(LegacyProgramRequest, Failure) == 28);
static_assert(offsetof(LegacyProgramRequest, ProgramModule) == 32);
static_assert(offsetof(LegacyProgramRequest, LockTable) == 36);

// Encoding and decoding: the records are trivially copyable images of their bytes.
template <typename Record>
void EncodeRecord(const Record& record, uint8_t* bytes) {
  std::memcpy(bytes, &record, sizeof(Record));
}
template <typename Record>
Record DecodeRecord(const uint8_t* bytes) {
  Record record;
  std::memcpy(&record, bytes, sizeof(Record));
  return record;
}

}  // namespace zentrel
