// The 9x virtual device's answers: register records with a failure word, physical
// ranges mapped to driver-owned copies the caller can read, and the 40-byte
// programming record.
#include <algorithm>

#include "driver_fixture.h"
#include "platform/device/device_table.h"

namespace zentrel::driver_testing {
namespace {

// Sends the 9x device its three kinds of request: firmware calls, mappings and programming.
// Firmware calls and programming report a refusal inside the record, in Failure and AH, while the
// call itself succeeds; a bad mapping fails the call with an error code. A mapping returns an
// address that has to be turned into a pointer with ResolveDriverAddress and is valid while the
// driver lives. The machine below sets the flags, lock bit base and brand that the firmware
// answers are checked against.
constexpr const char* kLegacyMachine = "[MACHINE]\nPLATFORM=9x\nFLAGS=0x08\nLOCK_BIT_BASE=0x2000\n[FIRMWARE]\nBRAND=1\n";

class LegacyRequestTest : public DriverTest {};

TEST_F(LegacyRequestTest, FirmwareCallsAnswerInTheRegisterRecord) {
  WriteMachine(kLegacyMachine);
  auto driver = StartDriver();
  RomInfoBuffers buffers;
  LegacyRegisters info;
  info.Eax = 0x9616;
  info.Esi = AddressOf(buffers.lockTable);
  info.Edi = AddressOf(buffers.targets);
  ASSERT_TRUE(SendLegacy(*driver, IOCTL_VXD_FIRMWARE_CALL, &info));
  EXPECT_EQ(info.Failure, 0u);
  // AH is bits 8 to 15 of EAX. It went in as 0x96, part of function 0x9616, so a zero here shows
  // that the driver stored a result.
  EXPECT_EQ((info.Eax >> 8) & 0xFF, 0u);
  EXPECT_EQ(info.Ecx & 0xFF, kBlocks);
  EXPECT_EQ(info.Edx & 0xFF, 0x08u);
  EXPECT_EQ(info.Edi, kPhysical);
  // 0x12000 is the configured LOCK_BIT_BASE of 0x2000 plus 0x10000.
  EXPECT_EQ(WordAt(buffers.lockTable, 4), 0x12000u);

  LegacyRegisters brand;
  brand.Eax = 0x9604;
  brand.Ebx = 0xF700;
  ASSERT_TRUE(SendLegacy(*driver, IOCTL_VXD_FIRMWARE_CALL, &brand));
  EXPECT_EQ(brand.Failure, 0u);
  EXPECT_EQ(brand.Edx & 0xFFFF, kBrandSignature);

  LegacyRegisters unknown;
  unknown.Eax = 0x4321;
  // The call succeeds although the function is unknown. The refusal is in the record: Failure is
  // set and AH changes from 0x43 to 0x86.
  ASSERT_TRUE(SendLegacy(*driver, IOCTL_VXD_FIRMWARE_CALL, &unknown));
  EXPECT_NE(unknown.Failure, 0u);
  EXPECT_EQ((unknown.Eax >> 8) & 0xFF, 0x86u);

  LegacyRegisters badTargets = info;
  badTargets.Edi = 0x55550000;
  badTargets.Failure = 0;
  ASSERT_TRUE(SendLegacy(*driver, IOCTL_VXD_FIRMWARE_CALL, &badTargets));
  EXPECT_NE(badTargets.Failure, 0u);
}

TEST_F(LegacyRequestTest, MappingsLendReadableCopiesOfTheRomAndItsFSegment) {
  const std::vector<uint8_t> rom = PatternRom(kBlocks, 5);
  WriteMachine(kLegacyMachine, rom);
  auto driver = StartDriver();
  struct Case {
    const char* name;
    uint32_t physical, length;
    // Points into rom, which must therefore outlive the table.
    const uint8_t* expected;
  };
  // A physical address turns into a ROM offset in two ways. From kPhysical the offset is the
  // difference, such as 0x20000 for the third case. The F segment shows the end of the ROM, so
  // 0xFFFF0 gives 0x3FFF0.
  const Case cases[] = {
      {"the F segment, as GetROMInfo maps it", 0xF0000, 0xFFFF, rom.data() + kRomSize - 0x10000},
      {"the whole ROM", kPhysical, kRomSize, rom.data()},
      {"a block of the ROM", kPhysical + 0x20000, 0x10000, rom.data() + 0x20000},
      {"the end of the F segment", 0xFFFF0, 0x10, rom.data() + kRomSize - 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LegacyMapRequest map;
    map.PhysAddress = c.physical;
    map.Length = c.length;
    ASSERT_TRUE(SendLegacy(*driver, IOCTL_VXD_MAP_PHYSICAL, &map));
    ASSERT_NE(map.LinearAddress, 0u);
    // The length is passed too, so the whole range has to be readable and not just its first byte.
    const auto* mapped = static_cast<const uint8_t*>(platform::ResolveDriverAddress(map.LinearAddress, c.length));
    ASSERT_NE(mapped, nullptr);
    EXPECT_TRUE(std::equal(mapped, mapped + c.length, c.expected));
  }
  const std::vector<std::string> lines = EventLines();
  ASSERT_EQ(lines.size(), 4u);
  // One line per mapping. The title follows from the range that was asked for, and the check stops
  // before the address, which can differ from run to run.
  EXPECT_EQ(lines[0].rfind("request title=GetROMInfo_Pre phys=0xf0000 length=65535 linear=0x", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("request title=GetROMData phys=0xfffc0000 length=262144 linear=0x", 0), 0u) << lines[1];
}

TEST_F(LegacyRequestTest, MappingOutsideTheRomAndTheFSegmentFails) {
  WriteMachine(kLegacyMachine);
  auto driver = StartDriver();
  // The ranges miss by little: 0xFFFF0 plus 0x20 ends 0x10 past the F segment, and kPhysical - 1
  // starts one byte early. In the last one, a 32-bit sum of 0xFFFC0010 and 0xFFFFFFFF wraps to
  // 0xFFFC000F, which lies inside the ROM, so the driver cannot judge a range by such a sum.
  const uint32_t ranges[][2] = {{0xE0000, 0x10}, {0xFFFF0, 0x20}, {kPhysical - 1, 2}, {kPhysical, kRomSize + 1},
                                {0, 0x1000}, {kPhysical + 0x10, 0xFFFFFFFF}};
  for (const auto& [physical, length] : ranges) {
    SCOPED_TRACE(physical);
    LegacyMapRequest map;
    map.PhysAddress = physical;
    map.Length = length;
    uint32_t error = 0;
    EXPECT_FALSE(SendLegacy(*driver, IOCTL_VXD_MAP_PHYSICAL, &map, &error));
    EXPECT_EQ(error, platform::ERROR_INVALID_ADDRESS);
  }
}

TEST_F(LegacyRequestTest, LentCopiesFollowProgrammingAndGoWithTheDriver) {
  const std::vector<uint8_t> oldRom = PatternRom(kBlocks, 1);
  const std::vector<uint8_t> newImage = PatternRom(kBlocks, 2);
  WriteMachine(kLegacyMachine, oldRom);
  auto driver = StartDriver();
  LegacyMapRequest map;
  map.PhysAddress = kPhysical;
  map.Length = kRomSize;
  ASSERT_TRUE(SendLegacy(*driver, IOCTL_VXD_MAP_PHYSICAL, &map));
  const uint32_t linear = map.LinearAddress;

  ProgramBuffers buffers(newImage);
  // This record is given no image address or length here. The driver finds the image through the
  // parameter block in ESI.
  LegacyProgramRequest program;
  program.Eax = 0x9616;
  program.Ebx = 1;
  program.Ecx = 1;
  program.Esi = AddressOf(buffers.params);
  program.ProgramModule = buffers.Module();
  program.LockTable = AddressOf(buffers.lockTable);
  ASSERT_TRUE(SendLegacy(*driver, IOCTL_VXD_PROGRAM_ROM, &program));
  ASSERT_EQ(program.Failure, 0u);

  ASSERT_TRUE(SendLegacy(*driver, IOCTL_VXD_MAP_PHYSICAL, &map));
  // The same range gives the same address again, so repeated mappings do not pile up copies. The
  // contents are checked after this second request, which leaves open what a caller sees that does
  // not map again.
  EXPECT_EQ(map.LinearAddress, linear) << "one copy, lent once";
  const auto* mapped = static_cast<const uint8_t*>(platform::ResolveDriverAddress(linear, kRomSize));
  ASSERT_NE(mapped, nullptr);
  EXPECT_TRUE(std::equal(newImage.begin(), newImage.end(), mapped));

  driver.reset();
  // The pointer in mapped must not be used from here on, so the test asks for the address to be
  // resolved again instead of reading through it.
  EXPECT_EQ(platform::ResolveDriverAddress(linear, 1), nullptr) << "withdrawn with the driver";
}

TEST_F(LegacyRequestTest, ProgrammingRecordTakesTheImageFromTheParameterBlock) {
  struct Case {
    const char* name;
    uint32_t ecx;
    // Takes the buffers as non-const because one case changes the parameter block itself: its word
    // 0 holds the address of the image.
    void (*change)(LegacyProgramRequest&, ProgramBuffers&);
    // Failure and AH are separate answers. A missing tag gives Failure 0 with AH 0x86, while an
    // address that cannot be used gives Failure 1 with AH 0x87.
    uint32_t failure;
    uint8_t ah;
    bool written;
    bool bootBlockWritten;
  };
  const Case cases[] = {
      {"boot block written", 1, [](LegacyProgramRequest&, ProgramBuffers&) {}, 0, 0, true, true},
      {"boot block kept", 0, [](LegacyProgramRequest&, ProgramBuffers&) {}, 0, 0, true, false},
      {"no tag at the module", 1, [](LegacyProgramRequest& r, ProgramBuffers&) { r.ProgramModule += 4; }, 0, 0x86, false, false},
      {"parameter block unregistered", 1, [](LegacyProgramRequest& r, ProgramBuffers&) { r.Esi = 0x4000000; }, 1, 0x87, false, false},
      {"image word unregistered", 1, [](LegacyProgramRequest&, ProgramBuffers& b) { SetWordAt(b.params, 0, 0x4000000); }, 1, 0x87, false, false},
      {"lock table unregistered", 1, [](LegacyProgramRequest& r, ProgramBuffers&) { r.LockTable = 0; }, 1, 0x87, false, false},
  };
  const std::vector<uint8_t> oldRom = PatternRom(kBlocks, 1);
  const std::vector<uint8_t> newImage = PatternRom(kBlocks, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ROM is written anew for each case, as the first two cases change it.
    WriteMachine(kLegacyMachine, oldRom);
    auto driver = StartDriver();
    ProgramBuffers buffers(newImage);
    LegacyProgramRequest program;
    program.Eax = 0x9616;
    program.Ebx = 1;
    program.Ecx = c.ecx;
    program.Esi = AddressOf(buffers.params);
    program.ProgramModule = buffers.Module();
    program.LockTable = AddressOf(buffers.lockTable);
    c.change(program, buffers);
    ASSERT_TRUE(SendLegacy(*driver, IOCTL_VXD_PROGRAM_ROM, &program));
    EXPECT_EQ(program.Failure, c.failure);
    EXPECT_EQ((program.Eax >> 8) & 0xFF, c.ah);
    std::vector<uint8_t> expected = oldRom;
    // A refused request must leave the old ROM complete, whatever bootBlockWritten says.
    if (c.written) {
      expected = newImage;
      if (!c.bootBlockWritten) {
        std::copy(oldRom.end() - driver::kRomBlockSize, oldRom.end(), expected.end() - driver::kRomBlockSize);
      }
    }
    EXPECT_EQ(RomFile(), expected);
  }
}

TEST_F(LegacyRequestTest, EachDeviceAnswersOnlyItsOwnFamilysCodes) {
  WriteMachine(kLegacyMachine);
  auto driver = StartDriver();
  // Large enough for both lengths used below, 84 and 32 bytes, and serves as input and output.
  uint8_t record[84] = {};
  uint32_t returned = 0;
  for (uint32_t code : {IOCTL_FLASH_FIRMWARE_CALL, IOCTL_FLASH_READ_ROM, IOCTL_FLASH_PROGRAM_ROM, IOCTL_FLASH_CHECK_SUPPORT}) {
    uint32_t error = 0;
    // Calls the driver directly with the flavour named, so a code can be sent to the device that
    // does not own it.
    EXPECT_FALSE(driver->HandleIoControl(driver::DeviceFlavour::Legacy, code, record, 84, record, 84, &returned, &error));
    EXPECT_EQ(error, platform::ERROR_INVALID_FUNCTION);
  }
  for (uint32_t code : {IOCTL_VXD_FIRMWARE_CALL, IOCTL_VXD_MAP_PHYSICAL, IOCTL_VXD_PROGRAM_ROM}) {
    // Set back to 0 for every code, so an error left from the code before cannot satisfy the
    // check.
    uint32_t error = 0;
    EXPECT_FALSE(driver->HandleIoControl(driver::DeviceFlavour::Nt, code, record, 32, record, 32, &returned, &error));
    EXPECT_EQ(error, platform::ERROR_INVALID_FUNCTION);
  }
}

}  // namespace
}  // namespace zentrel::driver_testing
