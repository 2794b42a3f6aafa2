// The emulated driver registered in this process's device table, without the module.
#include "driver/in_process_driver.h"
#include "driver_fixture.h"
#include "platform/device/device_table.h"

namespace zentrel::driver_testing {
namespace {

// Starts the driver object directly in the test process and checks how it enters the device table
// and leaves it. Start takes the machine folder, so WriteMachine has to come first unless the test
// is about a missing machine. Once started, the driver is reached by device name through the same
// calls that serve a loaded module, and Stop takes its names away again.
class InProcessDriverTest : public DriverTest {};

TEST_F(InProcessDriverTest, CreatesTheMachinesDevicesAndRemovesThemOnStop) {
  // The first pair spells out its type so that the second can be a plain braced list. The NT
  // device is expected on both machines, the legacy one only with PLATFORM=9x.
  for (const auto& [ini, legacy] : {std::pair<const char*, bool>{"", false}, {"[MACHINE]\nPLATFORM=9x\n", true}}) {
    SCOPED_TRACE(ini);
    WriteMachine(ini);
    driver::InProcessDriver driver;
    std::string error;
    ASSERT_TRUE(driver.Start(MachineFolder(), &error)) << error;
    EXPECT_TRUE(platform::DeviceExists(driver::kNtDeviceName));
    EXPECT_EQ(platform::DeviceExists(driver::kLegacyDeviceName), legacy);
    driver.Stop();
    EXPECT_FALSE(platform::DeviceExists(driver::kNtDeviceName));
    EXPECT_FALSE(platform::DeviceExists(driver::kLegacyDeviceName));
  }
}

TEST_F(InProcessDriverTest, SecondDriverForTheSameDeviceIsRefused) {
  WriteMachine("");
  driver::InProcessDriver first;
  driver::InProcessDriver second;
  std::string error;
  ASSERT_TRUE(first.Start(MachineFolder(), &error)) << error;
  EXPECT_FALSE(second.Start(MachineFolder(), &error));
  EXPECT_FALSE(error.empty());
  // The refused Start must leave alone a name that it did not register itself.
  EXPECT_TRUE(platform::DeviceExists(driver::kNtDeviceName)) << "the first keeps its device";
}

TEST_F(InProcessDriverTest, MissingMachineIsReported) {
  driver::InProcessDriver driver;
  std::string error;
  EXPECT_FALSE(driver.Start(MachineFolder() + "/nowhere", &error));
  // The message has to name the file that was looked for, so the user can tell what is missing
  // from the folder.
  EXPECT_NE(error.find("rom.bin"), std::string::npos) << error;
  EXPECT_FALSE(platform::DeviceExists(driver::kNtDeviceName));
}

TEST_F(InProcessDriverTest, RequestsThroughTheDeviceTableReachTheMachine) {
  const std::vector<uint8_t> rom = PatternRom(kBlocks, 6);
  WriteMachine("", rom);
  driver::InProcessDriver driver;
  std::string error;
  ASSERT_TRUE(driver.Start(MachineFolder(), &error)) << error;
  const platform::Handle handle = platform::OpenDevice(driver::kNtDeviceName);
  ASSERT_NE(handle, platform::INVALID_HANDLE_VALUE);
  platform::DriverBuffer copy(kRomSize);
  DriverRequest read;
  read.PhysAddress = kPhysical;
  read.DestBuffer = AddressOf(copy);
  read.Length = kRomSize;
  // A separate reply shows that the status arrives through the output buffer. The ROM bytes do
  // not: they go to the address in DestBuffer, so copy must hold the full Length.
  DriverRequest reply;
  uint32_t returned = 0;
  ASSERT_TRUE(platform::DeviceIoControl(handle, IOCTL_FLASH_READ_ROM, &read, sizeof read, &reply, sizeof reply, &returned));
  EXPECT_EQ(reply.Status, 0u);
  EXPECT_TRUE(std::equal(rom.begin(), rom.end(), copy.Bytes()));
  platform::CloseHandle(handle);
}

}  // namespace
}  // namespace zentrel::driver_testing
