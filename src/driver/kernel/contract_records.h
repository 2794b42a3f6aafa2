// The driver contract's records as the kernel driver reads them: the 84-byte request
// by the offsets of its fields, the control codes, the completion codes in AH and the
// error numbers of a failed call. Freestanding, so it cannot take the updater's
// record header (firmware/driver_records.h, which needs the C++ library); the Linux
// tests hold these offsets and values to that header.
#pragma once

#include <stdint.h>

namespace zentrel::kernel {

constexpr uint32_t kRecordSize = 84;

// Byte offsets of the request record's fields.
enum RecordField : uint32_t {
  kStatus = 0,
  kEax = 4,
  kEbx = 8,
  kEcx = 12,
  kEdx = 16,
  kEsi = 20,
  kEdi = 24,
  kMode1 = 40,
  kPhysAddress = 44,
  kImageBuffer = 48,
  kDestBuffer = 56,
  kLength = 60,
  kProgramModule = 64,
  kLockTable = 68,
  kFSegment = 72,
};

constexpr uint32_t ControlCode(uint32_t function) { return (0x22u << 16) | (function << 2); }
constexpr uint32_t kFirmwareCall = ControlCode(0x800);
constexpr uint32_t kReadRom = ControlCode(0x804);
constexpr uint32_t kProgramRom = ControlCode(0x805);
constexpr uint32_t kCheckSupport = ControlCode(0x806);
constexpr uint32_t kReadChip = ControlCode(0x807);
constexpr uint32_t kRestoreRom = ControlCode(0x808);

constexpr uint32_t kStatusNotSupported = 0xFFFFFFFFu;
// AskIsTavikModel's DX: "ZT".
constexpr uint16_t kBrandSignature = static_cast<uint16_t>(('Z' << 8) | 'T');

// Completion codes (AH).
constexpr uint8_t kAhSuccess = 0x00;
constexpr uint8_t kAhFailed = 0x01;
constexpr uint8_t kAhNotSupported = 0x86;
constexpr uint8_t kAhBadAddress = 0x87;
constexpr uint8_t kAhWriteFailed = 0x88;
constexpr uint8_t kAhWriteIncomplete = 0x89;
constexpr uint8_t kAhWriteRestored = 0x8A;
constexpr uint16_t kZsbiRevision = 0x0100;

// Windows error numbers of a failed device call.
constexpr uint32_t kErrorInvalidFunction = 1;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorBusy = 170;
constexpr uint32_t kErrorInvalidAddress = 487;
constexpr uint32_t kErrorRevisionMismatch = 1306;
constexpr uint32_t kDefaultFaultError = 31;  // ERROR_GEN_FAILURE

inline uint32_t LoadWord(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

inline void StoreWord(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
  bytes[3] = static_cast<uint8_t>(value >> 24);
}

// One request record, copied out of the frame.
struct Record {
  uint8_t bytes[kRecordSize];

  uint32_t Word(RecordField field) const { return LoadWord(bytes + field); }
  void SetWord(RecordField field, uint32_t value) { StoreWord(bytes + field, value); }
  uint8_t Ah() const { return bytes[kEax + 1]; }
};

// The general registers of a record, in and out.
struct Registers {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;

  uint16_t Ax() const { return static_cast<uint16_t>(eax); }
  uint16_t Bx() const { return static_cast<uint16_t>(ebx); }
  uint8_t Ah() const { return static_cast<uint8_t>(eax >> 8); }
  void SetAh(uint8_t ah) { eax = (eax & 0xFFFF00FFu) | (uint32_t{ah} << 8); }
};

inline Registers RegistersOf(const Record& record) {
  Registers registers;
  registers.eax = record.Word(kEax);
  registers.ebx = record.Word(kEbx);
  registers.ecx = record.Word(kEcx);
  registers.edx = record.Word(kEdx);
  registers.esi = record.Word(kEsi);
  registers.edi = record.Word(kEdi);
  return registers;
}

inline void StoreRegisters(const Registers& registers, Record* record) {
  record->SetWord(kEax, registers.eax);
  record->SetWord(kEbx, registers.ebx);
  record->SetWord(kEcx, registers.ecx);
  record->SetWord(kEdx, registers.edx);
  record->SetWord(kEsi, registers.esi);
  record->SetWord(kEdi, registers.edi);
}

}  // namespace zentrel::kernel
