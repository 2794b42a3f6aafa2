// The system's own service manager and devices, as a run on a real machine reaches
// them (no system root or machine named, no machine folder beside the program): the
// answers for a service and a device that do not exist, the driver's addresses for
// buffers anywhere in the process, and an updater without its driver file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "firmware/driver_service.h"
#include "platform/device/driver_address.h"
#include "platform/machine/machine_config.h"
#include "platform/device/service_manager.h"
#include "platform/device/system_driver.h"
#include "platform/host/user.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"

namespace zentrel {
namespace {

// The layer's own numbers, named before the system's macros of the same names.
constexpr uint32_t kManagerConnect = platform::SC_MANAGER_CONNECT;
constexpr uint32_t kQueryStatus = platform::SERVICE_QUERY_STATUS;
constexpr uint32_t kServiceDoesNotExist = platform::ERROR_SERVICE_DOES_NOT_EXIST;
constexpr uint32_t kInvalidHandle = platform::ERROR_INVALID_HANDLE;
constexpr uint32_t kFileNotFound = platform::ERROR_FILE_NOT_FOUND;
constexpr platform::Handle kNoDevice = platform::INVALID_HANDLE_VALUE;

}  // namespace
}  // namespace zentrel

#include <windows.h>

namespace zentrel {
namespace {

namespace system_driver = platform::system_driver;

constexpr uint64_t k4GiB = uint64_t{1} << 32;

// Neither the system root nor the machine named, as on a user's machine.
class SystemDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(std::filesystem::exists(platform::CurrentMachineFolder()))
        << "a machine folder beside the test program is the machine every run names";
    ASSERT_TRUE(system_driver::InUse());
  }

  testing::ScopedEnvironment root_{"ZENTREL_SYSTEM_ROOT", std::nullopt};
  testing::ScopedEnvironment machine_{"ZENTREL_MACHINE", std::nullopt};
  const std::string missing_ = "ZentrelMissing" + std::to_string(::GetCurrentProcessId());
};

// The system's service manager answers whatever the run names: the machine a run
// names only goes into the kernel driver's parameters.
TEST(SystemDriverChoiceTest, ANamedRootOrMachineStillUsesTheSystem) {
  for (const char* named : {"ZENTREL_SYSTEM_ROOT", "ZENTREL_MACHINE"}) {
    SCOPED_TRACE(named);
    testing::ScopedEnvironment root{"ZENTREL_SYSTEM_ROOT", std::nullopt};
    testing::ScopedEnvironment machine{"ZENTREL_MACHINE", std::nullopt};
    testing::ScopedEnvironment set{named, "C:\\elsewhere"};
    EXPECT_TRUE(system_driver::InUse());
    const platform::SC_HANDLE manager = platform::OpenSCManagerA(nullptr, nullptr, kManagerConnect);
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(system_driver::Owns(manager)) << "the emulated records are not in this build";
    EXPECT_TRUE(platform::CloseServiceHandle(manager));
  }
}

// A request's buffers travel inside its frame, so their place in this process does
// not matter: memory above 4 GiB, where a 64-bit process's own data lies, gets a 32-bit
// address of the driver's space as any other.
TEST_F(SystemDriverTest, MemoryAnywhereGetsADriverAddressThatResolvesBack) {
  void* high = ::VirtualAlloc(nullptr, 0x10000, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
  ASSERT_NE(high, nullptr);
  ASSERT_GE(reinterpret_cast<uintptr_t>(high), k4GiB) << "a 64-bit process has memory above 4 GiB";
  const uint32_t highAt = platform::RegisterDriverBuffer(high, 0x10000);
  EXPECT_NE(highAt, 0u);
  EXPECT_EQ(platform::ResolveDriverAddress(highAt, 0x10000), high);
  EXPECT_EQ(platform::ResolveDriverAddress(highAt, 0x10001), nullptr) << "not a byte past its end";
  platform::UnregisterDriverBuffer(high);
  ::VirtualFree(high, 0, MEM_RELEASE);

  platform::DriverBuffer buffer(1 << 20);
  ASSERT_TRUE(buffer.Valid());
  const uint32_t at = platform::DriverAddressOf(buffer.Bytes());
  EXPECT_NE(at, 0u);
  EXPECT_EQ(platform::ResolveDriverAddress(at, static_cast<uint32_t>(buffer.Length())), buffer.Bytes());
  EXPECT_EQ(buffer.Bytes()[0], 0) << "zero-filled";
  EXPECT_EQ(buffer.Bytes()[buffer.Length() - 1], 0);
}

TEST_F(SystemDriverTest, TheServiceManagerAnswersForAServiceThatDoesNotExist) {
  const uint32_t before = platform::OpenServiceHandleCount();
  platform::SC_HANDLE manager = platform::OpenSCManagerA(nullptr, nullptr, kManagerConnect);
  ASSERT_NE(manager, nullptr) << platform::GetLastError();
  EXPECT_TRUE(system_driver::Owns(manager));
  EXPECT_EQ(platform::OpenServiceHandleCount(), before + 1);
  EXPECT_EQ(platform::OpenServiceA(manager, missing_.c_str(), kQueryStatus), nullptr);
  EXPECT_EQ(platform::GetLastError(), kServiceDoesNotExist);
  EXPECT_TRUE(platform::CloseServiceHandle(manager));
  EXPECT_EQ(platform::OpenServiceHandleCount(), before);
  EXPECT_FALSE(platform::CloseServiceHandle(manager)) << "a closed handle is not closed twice";
  EXPECT_EQ(platform::GetLastError(), kInvalidHandle);
}

TEST_F(SystemDriverTest, TheDriverServiceReportsWhatTheSystemRefused) {
  CDriverService service;
  service.sleeper = [](uint32_t) {};
  EXPECT_FALSE(service.ServiceExists(missing_));
  EXPECT_FALSE(service.StartDriverService(missing_));
  EXPECT_EQ(service.lastError, "Open Service Failed");
  EXPECT_FALSE(service.StopDriverService(missing_));
  EXPECT_EQ(service.lastError, "Could not open Service");
  EXPECT_FALSE(service.InstallService("C:\\no such folder\\flash.sys", missing_));
  EXPECT_EQ(service.lastError, "Cannot find the driver file");
  EXPECT_EQ(platform::OpenServiceHandleCount(), 0u) << "every handle was given back";
}

TEST_F(SystemDriverTest, AMissingDeviceIsNotFound) {
  EXPECT_EQ(platform::OpenDevice("\\\\.\\" + missing_), kNoDevice);
  EXPECT_EQ(platform::GetLastError(), kFileNotFound);
}

// The real updater alone in a folder: no flash.sys to install, no device to open, so
// the run ends on the driver failure with the status of its user (152 for an
// administrator, as wine's user is, 150 for another).
TEST_F(SystemDriverTest, AnUpdaterWithoutItsDriverEndsWithTheDriverFailure) {
  testing::TempFolder folder;
  const std::string program = folder / "zentrel.exe";
  std::filesystem::copy_file(testing::BinDir() + "zentrel.exe", program);
  testing::ProcessOptions options;
  options.arguments = {"/SILENT"};
  options.removeEnvironment = {"ZENTREL_SYSTEM_ROOT", "ZENTREL_MACHINE"};
  const testing::ProcessResult run = testing::RunProcess(program, options);
  ASSERT_TRUE(run.exited) << run.error;
  EXPECT_EQ(run.exitStatus, platform::IsAdministrator() ? 152 : 150)
      << run.standardOutput << run.standardError;
  SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE left = ::OpenServiceA(manager, kDriverServiceName, SERVICE_QUERY_STATUS);
  EXPECT_EQ(left, nullptr) << "no service was registered without its driver file";
  if (left) ::CloseServiceHandle(left);
  ::CloseServiceHandle(manager);
}

}  // namespace
}  // namespace zentrel
