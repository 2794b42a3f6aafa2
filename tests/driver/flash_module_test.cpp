// The real module: build/bin/flash.sys loaded with LoadDriverModule finds its machine,
// creates its devices, answers through the device table with addresses of this
// process, and takes everything with it when unloaded.
#include "driver_fixture.h"
#include "platform/device/device_table.h"
#include "platform/device/driver_module_loader.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"

namespace zentrel::driver_testing {
namespace {

class FlashModuleTest : public DriverTest {
 protected:
  // No machine folder is passed: the module finds it through ZENTREL_MACHINE, which SetUp has set,
  // so WriteMachine has to come first. The caller unloads what it gets; null means the load
  // failed, with the reason in *error if asked for.
  platform::LoadedDriver* Load(std::string* error = nullptr) {
    std::string reason;
    platform::LoadedDriver* driver = platform::LoadDriverModule(testing::BinDir() + "flash.sys", &reason);
    if (error) *error = reason;
    return driver;
  }
};

// Goes through the life of the module in order: load, ask for the ROM's data, program it, unload.
// The handle is left open across the unload on purpose, to see what a call through it gives
// afterwards.
TEST_F(FlashModuleTest, NtMachineGetsTheFlashDeviceThatAnswersAndGoesWithTheModule) {
  WriteMachine("[MACHINE]\nFLAGS=0x10\nROM_TYPE=SST 49LF008A\n");
  std::string error;
  platform::LoadedDriver* module = Load(&error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_TRUE(platform::DeviceExists("\\\\.\\flash"));
  // Without PLATFORM=9x in machine.ini the virtual device must not appear.
  EXPECT_FALSE(platform::DeviceExists("\\\\.\\TBVXD.VXD"));

  const platform::Handle handle = platform::OpenDevice("\\\\.\\flash");
  ASSERT_NE(handle, platform::INVALID_HANDLE_VALUE);
  RomInfoBuffers buffers;
  DriverRequest request;
  request.Eax = 0x9616;
  request.Esi = AddressOf(buffers.lockTable);
  request.Edi = AddressOf(buffers.targets);
  DriverRequest reply;
  uint32_t returned = 0;
  ASSERT_TRUE(platform::DeviceIoControl(handle, IOCTL_FLASH_FIRMWARE_CALL, &request, sizeof request, &reply,
                                        sizeof reply, &returned));
  EXPECT_EQ(returned, sizeof reply);
  EXPECT_EQ(reply.Status, 0u);
  // The block count and the FLAGS value come back in the low bytes of ECX and EDX, so the other
  // bits are masked off. EDI is the ROM's base: 4 GiB - 4 * 0x10000 = 0xFFFC0000.
  EXPECT_EQ(reply.Ecx & 0xFF, kBlocks);
  EXPECT_EQ(reply.Edx & 0xFF, 0x10u);
  EXPECT_EQ(reply.Edi, kPhysical);
  // The driver reaches this buffer through two stored addresses: word 1 of targets leads to
  // textBlock, whose word 0 leads to romType. The 12 characters and their zero fit its 27 bytes.
  EXPECT_STREQ(reinterpret_cast<const char*>(buffers.romType.Bytes()), "SST 49LF008A");

  const std::vector<uint8_t> newImage = PatternRom(kBlocks, 7);
  ProgramBuffers program(newImage);
  DriverRequest write = ProgramRequest(program, 0x1);
  ASSERT_TRUE(platform::DeviceIoControl(handle, IOCTL_FLASH_PROGRAM_ROM, &write, sizeof write, &reply, sizeof reply,
                                        &returned));
  EXPECT_EQ(reply.Ah(), 0);
  EXPECT_EQ(RomFile(), newImage);
  const std::vector<std::string> lines = EventLines();
  // The information request logs one line and the programming two, its program line and then its
  // request line, so the program line is at index 1. rfind from position 0 compares the start of
  // the line; 262144 is the 4 blocks of 65536 bytes.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].rfind("program ecx=0x1 length=262144 ah=0x0", 0), 0u) << lines[1];

  platform::UnloadDriverModule(module);
  EXPECT_FALSE(platform::DeviceExists("\\\\.\\flash"));
  // The handle outlives its device: calls through it fail with ERROR_DEV_NOT_EXIST, yet it can
  // still be closed.
  EXPECT_FALSE(platform::DeviceIoControl(handle, IOCTL_FLASH_FIRMWARE_CALL, &request, sizeof request, &reply,
                                         sizeof reply, &returned));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_DEV_NOT_EXIST);
  EXPECT_TRUE(platform::CloseHandle(handle));
}

TEST_F(FlashModuleTest, NinetyEightMachineAlsoGetsTheVirtualDeviceAndItsMappingsGoOnUnload) {
  const std::vector<uint8_t> rom = PatternRom(kBlocks, 4);
  WriteMachine("[MACHINE]\nPLATFORM=9x\n", rom);
  std::string error;
  platform::LoadedDriver* module = Load(&error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_TRUE(platform::DeviceExists("\\\\.\\flash"));
  ASSERT_TRUE(platform::DeviceExists("\\\\.\\TBVXD.VXD"));

  const platform::Handle handle = platform::OpenDevice("\\\\.\\TBVXD.VXD");
  ASSERT_NE(handle, platform::INVALID_HANDLE_VALUE);
  LegacyMapRequest map;
  map.PhysAddress = 0xF0000;
  map.Length = 0xFFFF;
  uint32_t returned = 0;
  // map is both input and output, so the reply with LinearAddress replaces the request.
  ASSERT_TRUE(platform::DeviceIoControl(handle, IOCTL_VXD_MAP_PHYSICAL, &map, sizeof map, &map, sizeof map, &returned));
  const auto* fSegment = static_cast<const uint8_t*>(platform::ResolveDriverAddress(map.LinearAddress, 0xFFFF));
  ASSERT_NE(fSegment, nullptr);
  // The F segment shows the last 64 KiB of the ROM, here from offset 0x30000. One byte fewer is
  // compared because the mapping was asked for with length 0xFFFF.
  EXPECT_TRUE(std::equal(fSegment, fSegment + 0xFFFF, rom.end() - 0x10000));
  platform::CloseHandle(handle);

  platform::UnloadDriverModule(module);
  EXPECT_FALSE(platform::DeviceExists("\\\\.\\flash"));
  EXPECT_FALSE(platform::DeviceExists("\\\\.\\TBVXD.VXD"));
  // Even a single byte at the old address must no longer resolve once the module is gone.
  EXPECT_EQ(platform::ResolveDriverAddress(map.LinearAddress, 1), nullptr);
}

// The sizes lie just past the limits: 0x10001 is one byte more than a block, and 66 blocks is one
// more than the 65 allowed.
TEST_F(FlashModuleTest, LoadFailsWithoutAMachineToEmulateAndLeavesNoDevice) {
  struct Case {
    const char* name;
    std::vector<uint8_t> rom;
  };
  const Case cases[] = {
      {"no ROM file", {}},
      {"ROM not a whole number of blocks", std::vector<uint8_t>(0x10001)},
      {"ROM larger than 65 blocks", std::vector<uint8_t>(66 * 0x10000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the ROM of the round before. A row with an empty ROM then writes nothing, which
    // leaves the folder without rom.bin.
    std::remove(RomPath().c_str());
    if (!c.rom.empty()) WriteMachine("", c.rom);
    std::string error;
    platform::LoadedDriver* module = Load(&error);
    EXPECT_EQ(module, nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(platform::DeviceExists("\\\\.\\flash"));
    // Should a load succeed against expectation, the module is taken out again so that it does not
    // disturb the rows after it.
    if (module) platform::UnloadDriverModule(module);
  }
}

TEST_F(FlashModuleTest, SecondLoadWhileLoadedFailsAndKeepsTheFirst) {
  WriteMachine("");
  platform::LoadedDriver* first = Load();
  ASSERT_NE(first, nullptr);
  std::string error;
  EXPECT_EQ(Load(&error), nullptr);
  EXPECT_TRUE(platform::DeviceExists("\\\\.\\flash"));
  const platform::Handle handle = platform::OpenDevice("\\\\.\\flash");
  DriverRequest request;
  uint32_t returned = 0;
  // The name still being there is not enough: the first module must also answer, which a failed
  // second load could have broken.
  EXPECT_TRUE(platform::DeviceIoControl(handle, IOCTL_FLASH_CHECK_SUPPORT, &request, sizeof request, &request,
                                        sizeof request, &returned));
  platform::CloseHandle(handle);
  platform::UnloadDriverModule(first);
  EXPECT_FALSE(platform::DeviceExists("\\\\.\\flash"));
}

// libflashrom and the libraries it brings are mapped only for a machine on the flashrom
// back end: an emulated machine's run, programming included, never loads them.
TEST_F(FlashModuleTest, AnEmulatedMachineNeverLoadsTheFlashLibrary) {
  const auto flashLibraryMapped = [] {
    // On Linux this file lists what is mapped into the whole process, so a library loaded by an
    // earlier test would be found as well and the check at the end would say nothing about this
    // machine.
    return testing::ReadTextFile("/proc/self/maps").find("libflashrom") != std::string::npos;
  };
  if (flashLibraryMapped()) GTEST_SKIP() << "an earlier test of this process loaded libflashrom";
  WriteMachine("[MACHINE]\nFLAGS=0x10\n");
  std::string error;
  platform::LoadedDriver* module = Load(&error);
  ASSERT_NE(module, nullptr) << error;
  const platform::Handle handle = platform::OpenDevice("\\\\.\\flash");
  ASSERT_NE(handle, platform::INVALID_HANDLE_VALUE);
  const std::vector<uint8_t> newImage = PatternRom(kBlocks, 7);
  ProgramBuffers program(newImage);
  DriverRequest write = ProgramRequest(program, 0x1);
  DriverRequest reply;
  uint32_t returned = 0;
  ASSERT_TRUE(platform::DeviceIoControl(handle, IOCTL_FLASH_PROGRAM_ROM, &write, sizeof write, &reply, sizeof reply,
                                        &returned));
  EXPECT_EQ(reply.Ah(), 0);
  EXPECT_EQ(RomFile(), newImage);
  // Checked before the unload, since unloading the module could also drop a library it had brought
  // in.
  EXPECT_FALSE(flashLibraryMapped());
  platform::UnloadDriverModule(module);
}

}  // namespace
}  // namespace zentrel::driver_testing
