// The records exchanged with the driver, against bytes written out by hand: each field
// at its offset, little-endian, and nothing else touched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "records/run_state.h"
#include "firmware/driver_records.h"

namespace zentrel {
namespace {

template <typename Record>
struct FieldCase {
  std::string name;
  size_t offset;
  size_t width;  // 1 or 4
  std::function<void(Record&)> set;  // stores kWord (or kByte for a 1-byte field)
};

constexpr uint32_t kWord = 0x11223344;
constexpr uint8_t kByte = 0xA5;

// The bytes of a record holding only that field, written out by hand.
std::vector<uint8_t> Expected(size_t size, size_t offset, size_t width) {
  std::vector<uint8_t> bytes(size, 0);
  if (width == 1) {
    bytes[offset] = kByte;
  } else {
    bytes[offset] = 0x44;
    bytes[offset + 1] = 0x33;
    bytes[offset + 2] = 0x22;
    bytes[offset + 3] = 0x11;
  }
  return bytes;
}

template <typename Record>
void CheckFields(const std::vector<FieldCase<Record>>& cases) {
  for (const auto& field : cases) {
    SCOPED_TRACE(field.name);
    ResetRunState();
    Record record;
    field.set(record);
    std::vector<uint8_t> bytes(sizeof(Record));
    EncodeRecord(record, bytes.data());
    const std::vector<uint8_t> expected = Expected(sizeof(Record), field.offset, field.width);
    EXPECT_EQ(bytes, expected);
    // Decoding the hand-made bytes gives the same record back.
    const Record decoded = DecodeRecord<Record>(expected.data());
    std::vector<uint8_t> again(sizeof(Record));
    EncodeRecord(decoded, again.data());
    EXPECT_EQ(again, expected);
  }
}

TEST(DriverRecordsTest, DriverRequestFieldsAtTheirOffsets) {
  CheckFields<DriverRequest>({
      {"Status", 0, 4, [](DriverRequest& r) { r.Status = kWord; }},
      {"Eax", 4, 4, [](DriverRequest& r) { r.Eax = kWord; }},
      {"Ebx", 8, 4, [](DriverRequest& r) { r.Ebx = kWord; }},
      {"Ecx", 12, 4, [](DriverRequest& r) { r.Ecx = kWord; }},
      {"Edx", 16, 4, [](DriverRequest& r) { r.Edx = kWord; }},
      {"Esi", 20, 4, [](DriverRequest& r) { r.Esi = kWord; }},
      {"Edi", 24, 4, [](DriverRequest& r) { r.Edi = kWord; }},
      {"Mode1", 40, 1, [](DriverRequest& r) { r.Mode1 = kByte; }},
      {"Mode2", 41, 1, [](DriverRequest& r) { r.Mode2 = kByte; }},
      {"PhysAddress", 44, 4, [](DriverRequest& r) { r.PhysAddress = kWord; }},
      {"ImageBuffer", 48, 4, [](DriverRequest& r) { r.ImageBuffer = kWord; }},
      {"DestBuffer", 56, 4, [](DriverRequest& r) { r.DestBuffer = kWord; }},
      {"Length", 60, 4, [](DriverRequest& r) { r.Length = kWord; }},
      {"ProgramModule", 64, 4, [](DriverRequest& r) { r.ProgramModule = kWord; }},
      {"LockTable", 68, 4, [](DriverRequest& r) { r.LockTable = kWord; }},
      {"FSegment", 72, 4, [](DriverRequest& r) { r.FSegment = kWord; }},
      {"RomFlags", 76, 4, [](DriverRequest& r) { r.RomFlags = kWord; }},
      {"RomInfoEbx", 80, 4, [](DriverRequest& r) { r.RomInfoEbx = kWord; }},
  });
}

TEST(DriverRecordsTest, LegacyRecordsFieldsAtTheirOffsets) {
  CheckFields<LegacyRegisters>({
      {"EAX", 0, 4, [](LegacyRegisters& r) { r.Eax = kWord; }},
      {"EBX", 4, 4, [](LegacyRegisters& r) { r.Ebx = kWord; }},
      {"ECX", 8, 4, [](LegacyRegisters& r) { r.Ecx = kWord; }},
      {"EDX", 12, 4, [](LegacyRegisters& r) { r.Edx = kWord; }},
      {"ESI", 16, 4, [](LegacyRegisters& r) { r.Esi = kWord; }},
      {"EDI", 20, 4, [](LegacyRegisters& r) { r.Edi = kWord; }},
      {"failure word", 28, 4, [](LegacyRegisters& r) { r.Failure = kWord; }},
  });
  CheckFields<LegacyMapRequest>({
      {"physical address", 0, 4, [](LegacyMapRequest& r) { r.PhysAddress = kWord; }},
      {"length", 4, 4, [](LegacyMapRequest& r) { r.Length = kWord; }},
      {"linear address", 8, 4, [](LegacyMapRequest& r) { r.LinearAddress = kWord; }},
  });
  CheckFields<LegacyProgramRequest>({
      {"EAX", 0, 4, [](LegacyProgramRequest& r) { r.Eax = kWord; }},
      {"EBX", 4, 4, [](LegacyProgramRequest& r) { r.Ebx = kWord; }},
      {"ECX", 8, 4, [](LegacyProgramRequest& r) { r.Ecx = kWord; }},
      {"EDX", 12, 4, [](LegacyProgramRequest& r) { r.Edx = kWord; }},
      {"ESI", 16, 4, [](LegacyProgramRequest& r) { r.Esi = kWord; }},
      {"EDI", 20, 4, [](LegacyProgramRequest& r) { r.Edi = kWord; }},
      {"failure word", 28, 4, [](LegacyProgramRequest& r) { r.Failure = kWord; }},
      {"module", 32, 4, [](LegacyProgramRequest& r) { r.ProgramModule = kWord; }},
      {"lock-bit table", 36, 4, [](LegacyProgramRequest& r) { r.LockTable = kWord; }},
  });
}

TEST(DriverRecordsTest, AReplyDecodesFromItsBytes) {
  ResetRunState();
  // A firmware answer written out by hand: Status 0, EAX 0x9616 with AH 0x00 after the
  // call (0x0016), CL 16 blocks, DL 0x08, EDI 0xFFF00000.
  std::vector<uint8_t> bytes(84, 0);
  const uint8_t eax[] = {0x16, 0x00, 0x00, 0x00};
  const uint8_t ecx[] = {0x10, 0x00, 0x00, 0x00};
  const uint8_t edx[] = {0x08, 0x00, 0x00, 0x00};
  const uint8_t edi[] = {0x00, 0x00, 0xF0, 0xFF};
  std::copy(eax, eax + 4, bytes.begin() + 4);
  std::copy(ecx, ecx + 4, bytes.begin() + 12);
  std::copy(edx, edx + 4, bytes.begin() + 16);
  std::copy(edi, edi + 4, bytes.begin() + 24);
  const DriverRequest reply = DecodeRecord<DriverRequest>(bytes.data());
  EXPECT_EQ(reply.Status, 0u);
  EXPECT_EQ(reply.Ah(), 0);
  EXPECT_EQ(reply.Ecx & 0xFF, 16u);
  EXPECT_EQ(reply.Edx & 0xFF, 0x08u);
  EXPECT_EQ(reply.Edi, 0xFFF00000u);
  // AH is bits 8-15 of EAX.
  bytes[5] = 0x86;
  EXPECT_EQ(DecodeRecord<DriverRequest>(bytes.data()).Ah(), 0x86);
}

TEST(DriverRecordsTest, ControlCodesAndBrandSignature) {
  ResetRunState();
  struct Code {
    uint32_t code;
    uint32_t function;
  };
  const std::vector<Code> codes = {
      {IOCTL_FLASH_FIRMWARE_CALL, 0x800}, {IOCTL_FLASH_READ_ROM, 0x804},   {IOCTL_FLASH_PROGRAM_ROM, 0x805},
      {IOCTL_FLASH_CHECK_SUPPORT, 0x806}, {IOCTL_VXD_FIRMWARE_CALL, 0x900}, {IOCTL_VXD_MAP_PHYSICAL, 0x901},
      {IOCTL_VXD_PROGRAM_ROM, 0x902},
  };
  for (const Code& c : codes) {
    // Device type 0x22 in bits 16-31, any access (bits 14-15 zero), the function in bits
    // 2-13, METHOD_BUFFERED (bits 0-1 zero).
    EXPECT_EQ(c.code >> 16, 0x22u);
    EXPECT_EQ((c.code >> 14) & 0x3, 0u);
    EXPECT_EQ((c.code >> 2) & 0xFFF, c.function);
    EXPECT_EQ(c.code & 0x3, 0u);
  }
  // Two ASCII letters, the first in the high byte.
  EXPECT_EQ(kBrandSignature >> 8, 'Z');
  EXPECT_EQ(kBrandSignature & 0xFF, 'T');
}

}  // namespace
}  // namespace zentrel
