// Requests the driver must refuse: unknown codes and records of the wrong size; and a
// fuzz-style storm of random records and addresses that must never make it touch
// memory it was not lent (run it under AddressSanitizer).
#include <random>

#include "driver_fixture.h"
#include "driver/driver_events.h"
#include "driver/little_endian.h"
#include "platform/device/device_table.h"

namespace zentrel::driver_testing {
namespace {

class RequestValidationTest : public DriverTest {};

TEST_F(RequestValidationTest, RecordsOfTheWrongSizeAreInvalidParameters) {
  struct Case {
    driver::DeviceFlavour flavour;
    uint32_t code;
    uint32_t inSize, outSize;
  };
  const Case cases[] = {
      {driver::DeviceFlavour::Nt, IOCTL_FLASH_FIRMWARE_CALL, 83, 84},
      {driver::DeviceFlavour::Nt, IOCTL_FLASH_FIRMWARE_CALL, 84, 83},
      {driver::DeviceFlavour::Nt, IOCTL_FLASH_READ_ROM, 85, 85},
      {driver::DeviceFlavour::Nt, IOCTL_FLASH_PROGRAM_ROM, 0, 84},
      {driver::DeviceFlavour::Nt, IOCTL_FLASH_CHECK_SUPPORT, 84, 0},
      {driver::DeviceFlavour::Legacy, IOCTL_VXD_FIRMWARE_CALL, 84, 84},
      {driver::DeviceFlavour::Legacy, IOCTL_VXD_MAP_PHYSICAL, 32, 12},
      {driver::DeviceFlavour::Legacy, IOCTL_VXD_PROGRAM_ROM, 32, 32},
  };
  WriteMachine("[MACHINE]\nPLATFORM=9x\n");
  auto driver = StartDriver();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    uint8_t in[128] = {};
    uint8_t out[128];
    std::fill(std::begin(out), std::end(out), 0xEE);
    uint32_t returned = 99;
    uint32_t error = 0;
    EXPECT_FALSE(driver->HandleIoControl(c.flavour, c.code, in, c.inSize, out, c.outSize, &returned, &error));
    EXPECT_EQ(error, platform::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(returned, 0u);
    EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](uint8_t b) { return b == 0xEE; }));
  }
  uint32_t error = 0;
  EXPECT_FALSE(driver->HandleIoControl(driver::DeviceFlavour::Nt, IOCTL_FLASH_CHECK_SUPPORT, nullptr, 84, nullptr, 84,
                                       nullptr, &error));
  EXPECT_EQ(error, platform::ERROR_INVALID_PARAMETER);
}

TEST_F(RequestValidationTest, UnknownCodesAreInvalidFunctions) {
  WriteMachine("");
  auto driver = StartDriver();
  for (uint32_t code : {0u, 0x222004u, 0x222024u, 0x22240Cu, 0xFFFFFFFFu}) {
    uint8_t record[84] = {};
    uint32_t error = 0;
    EXPECT_FALSE(driver->HandleIoControl(driver::DeviceFlavour::Nt, code, record, 84, record, 84, nullptr, &error));
    EXPECT_EQ(error, platform::ERROR_INVALID_FUNCTION);
  }
  EXPECT_EQ(EventLines().front(), "request title=invalid code=0x0 in=84 out=84 error=1");
}

TEST_F(RequestValidationTest, EventsLogHasOneLinePerRequest) {
  WriteMachine("[MACHINE]\nFLAGS=2\n[FIRMWARE]\nZSBI=0\n");
  auto driver = StartDriver();
  RomInfoBuffers info;
  DriverRequest pre;
  pre.FSegment = 0xFFFFFFFF;
  DriverRequest romInfo;
  romInfo.Eax = 0x9616;
  romInfo.Esi = AddressOf(info.lockTable);
  romInfo.Edi = AddressOf(info.targets);
  platform::DriverBuffer copy(kRomSize);
  DriverRequest read;
  read.PhysAddress = kPhysical;
  read.DestBuffer = AddressOf(copy);
  read.Length = kRomSize;
  DriverRequest zsbi;
  zsbi.Eax = 0x9610;
  DriverRequest support;
  const std::vector<uint8_t> image = PatternRom(kBlocks, 2);
  const std::vector<uint8_t> rom = PatternRom(kBlocks, 1);
  uint64_t changed = 0;
  for (size_t i = 0; i < image.size(); ++i) changed += image[i] != rom[i];
  ProgramBuffers buffers(image);
  DriverRequest program = ProgramRequest(buffers, 0x1);
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_CHECK_SUPPORT, &support));
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_FIRMWARE_CALL, &pre));
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_FIRMWARE_CALL, &romInfo));
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_READ_ROM, &read));
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_FIRMWARE_CALL, &zsbi));
  ASSERT_TRUE(SendNt(*driver, IOCTL_FLASH_PROGRAM_ROM, &program));
  const std::vector<std::string> expected = {
      "request title=Check Support Zentrel status=0x0 ah=0x0",
      "request title=GetROMInfo_Pre status=0x0 ah=0x0",
      "request title=GetROMInfo status=0x0 ah=0x0",
      "request title=GetROMData status=0x0 ah=0x0",
      "request title=ZSBICheck status=0xffffffff ah=0x86",
      "program ecx=0x1 length=262144 ah=0x0 written=1 module=" + driver::HexValue(buffers.Module()) +
          " changed=" + std::to_string(changed) + " changed-blocks=64/64",
      "request title=Program Flash ROM status=0x0 ah=0x0",
  };
  EXPECT_EQ(EventLines(), expected);
}

// Values that reach deep into the request handling: the function codes, the machine's
// addresses, addresses in and around the registered buffers, edges of the 32-bit space.
class RecordStorm {
 public:
  RecordStorm(uint32_t seed, std::vector<const platform::DriverBuffer*> buffers)
      : random_(seed), buffers_(std::move(buffers)) {}

  uint32_t Word() {
    switch (Below(10)) {
      case 0: return Pick({0x9616u, 0x9610u, 0x9604u, 0u, 0xFFFFFFFFu, 0x1234u});
      case 1: return Pick({0u, 1u, 0x0108u, 0x0308u, 0xF700u, 0x1000u});
      case 2: return kPhysical + Below(kRomSize + 64) - 32;
      case 3: return Pick({0xF0000u, 0xFFFF0u, 0xFFFFu, kRomSize, kRomSize + 1, 0x10000u});
      case 4:
      case 5:
      case 6: {
        const platform::DriverBuffer* buffer = buffers_[Below(static_cast<uint32_t>(buffers_.size()))];
        return AddressOf(*buffer) + static_cast<uint32_t>(Below(static_cast<uint32_t>(buffer->Length()) + 64)) - 32;
      }
      case 7: return Below(64);
      default: return static_cast<uint32_t>(random_());
    }
  }

  uint32_t Below(uint32_t limit) { return limit == 0 ? 0 : static_cast<uint32_t>(random_() % limit); }

 private:
  uint32_t Pick(std::initializer_list<uint32_t> values) { return *(values.begin() + Below(static_cast<uint32_t>(values.size()))); }

  std::mt19937 random_;
  std::vector<const platform::DriverBuffer*> buffers_;
};

TEST_F(RequestValidationTest, RandomRecordsNeverCrashOrReachOutsideTheCallersBuffers) {
  WriteMachine("[MACHINE]\nPLATFORM=9x\nROM_TYPE=FUZZ\n[FIRMWARE]\nBRAND=1\nSETUP_PASSWORD_SHA256=" + std::string(64, 'a') + "\n");
  int writes = 0;
  driver::DriverOptions options;
  options.writeFile = [&](const std::string&, std::span<const std::string_view> pieces) {
    size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    EXPECT_EQ(size, kRomSize);
    return ++writes, true;
  };
  options.recordEvents = false;
  auto driver = StartDriver(options);

  // Buffers the storm aims at, with words that point into each other as real request
  // blocks do; the image and the ROM copy carry the flash module's tag.
  platform::DriverBuffer image = BufferWith(PatternRom(kBlocks, 2));
  platform::DriverBuffer romCopy = BufferWith(PatternRom(kBlocks, 1));
  platform::DriverBuffer small(16);
  platform::DriverBuffer blocks(64);
  platform::DriverBuffer lockTable(65 * 4);
  const std::vector<const platform::DriverBuffer*> targets = {&image, &romCopy, &small, &blocks, &lockTable};
  RecordStorm storm(20240611, targets);
  for (size_t i = 0; i < blocks.Length(); i += 4) SetWordAt(blocks, i, storm.Word());

  const uint32_t codes[] = {IOCTL_FLASH_FIRMWARE_CALL, IOCTL_FLASH_READ_ROM, IOCTL_FLASH_PROGRAM_ROM,
                            IOCTL_FLASH_CHECK_SUPPORT, IOCTL_VXD_FIRMWARE_CALL, IOCTL_VXD_MAP_PHYSICAL,
                            IOCTL_VXD_PROGRAM_ROM};
  // Well-formed records that the storm starts from now and then, a few words changed,
  // so that it also reaches the firmware's and the flash's own checks.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> templates;
  {
    DriverRequest info;
    info.Eax = 0x9616;
    info.Esi = AddressOf(lockTable);
    info.Edi = AddressOf(blocks);
    DriverRequest read;
    read.PhysAddress = kPhysical;
    read.DestBuffer = AddressOf(romCopy);
    read.Length = kRomSize;
    DriverRequest program;
    program.Eax = 0x9616;
    program.Ebx = 1;
    program.Ecx = 1;
    program.Esi = AddressOf(blocks);
    program.ImageBuffer = AddressOf(image);
    program.Length = kRomSize;
    program.ProgramModule = AddressOf(image) + kModuleOffset;
    program.LockTable = AddressOf(lockTable);
    for (const DriverRequest* r : {&info, &read, &program}) {
      std::vector<uint8_t> bytes(sizeof(DriverRequest));
      EncodeRecord(*r, bytes.data());
      templates.emplace_back(r == &info ? IOCTL_FLASH_FIRMWARE_CALL : r == &read ? IOCTL_FLASH_READ_ROM
                                                                              : IOCTL_FLASH_PROGRAM_ROM,
                             bytes);
    }
    LegacyProgramRequest legacy;
    legacy.Eax = 0x9616;
    legacy.Ebx = 1;
    legacy.Esi = AddressOf(blocks);
    legacy.ProgramModule = AddressOf(romCopy) + kModuleOffset;
    legacy.LockTable = AddressOf(lockTable);
    std::vector<uint8_t> bytes(sizeof legacy);
    EncodeRecord(legacy, bytes.data());
    templates.emplace_back(IOCTL_VXD_PROGRAM_ROM, bytes);
  }

  uint32_t served = 0;
  for (int round = 0; round < 30000; ++round) {
    uint32_t code = storm.Below(10) ? codes[storm.Below(7)] : storm.Word();
    std::vector<uint8_t> in(100);
    for (size_t w = 0; w + 4 <= in.size(); w += 4) driver::StoreWord(in.data() + w, storm.Word());
    if (storm.Below(3) == 0) {
      const auto& [templateCode, bytes] = templates[storm.Below(static_cast<uint32_t>(templates.size()))];
      code = templateCode;
      std::copy(bytes.begin(), bytes.end(), in.begin());
      for (uint32_t changes = storm.Below(4); changes > 0; --changes) {
        driver::StoreWord(in.data() + 4 * storm.Below(static_cast<uint32_t>(bytes.size() / 4)), storm.Word());
      }
    }
    const bool legacyCode = (code & 0xF00) == 0x400;
    auto flavour = legacyCode ? driver::DeviceFlavour::Legacy : driver::DeviceFlavour::Nt;
    if (storm.Below(10) == 0) flavour = storm.Below(2) ? driver::DeviceFlavour::Nt : driver::DeviceFlavour::Legacy;
    const uint32_t expectedSize = (code == IOCTL_VXD_FIRMWARE_CALL ? 32 : code == IOCTL_VXD_MAP_PHYSICAL ? 12
                                   : code == IOCTL_VXD_PROGRAM_ROM ? 40 : 84);
    const uint32_t inSize = storm.Below(8) ? expectedSize : storm.Below(100);
    const uint32_t outSize = storm.Below(8) ? inSize : storm.Below(100);
    if (storm.Below(4) == 0) SetWordAt(blocks, 4 * storm.Below(16), storm.Word());
    std::vector<uint8_t> out(100, 0xCC);
    uint32_t returned = 0;
    uint32_t error = 0;
    const bool ok = driver->HandleIoControl(flavour, code, in.data(), inSize, out.data(), outSize, &returned, &error);
    if (ok) {
      ++served;
      EXPECT_EQ(returned, outSize);
      EXPECT_EQ(inSize, outSize);
      EXPECT_TRUE(std::all_of(out.begin() + outSize, out.end(), [](uint8_t b) { return b == 0xCC; }));
    } else {
      EXPECT_EQ(returned, 0u);
      EXPECT_NE(error, 0u);
    }
  }
  EXPECT_GT(served, 10000u) << "the storm must reach the handlers, not only the size checks";
  EXPECT_GT(writes, 0) << "and now and then program the flash";
  EXPECT_EQ(driver->RomBytes().size(), kRomSize);
}

}  // namespace
}  // namespace zentrel::driver_testing
