#include "firmware/driver_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/device_table.h"
#include "platform/device/service_manager.h"
#include "platform/host/sync_event.h"
#include "platform/host/user.h"
#include "support/forked_children.h"
#include "support/manual_clock.h"
#include "support/service_world.h"

namespace zentrel {
namespace {

namespace fs = std::filesystem;
using namespace platform;

using zentrel::testing::HangingChild;
using zentrel::testing::ManualClock;

// The world of the service tests, with this run's driver copy in "program" and an
// earlier run's copy in "earlier".
class DriverServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unless a test says otherwise, polls cost no time and are counted.
    service_.sleeper = [this](uint32_t ms) { sleeps_.push_back(ms); };
  }

  void WriteMachineIni(const std::string& faults) { world_.WriteMachineIni(faults); }

  bool BringUp() { return service_.BringUpDriver(kFlashDevicePath, kDriverServiceName, driverFile_); }

  // The registration of "flash" as the manager holds it; false when there is none.
  bool Registration(ServiceConfig* config, uint32_t* state) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, kDriverServiceName, SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    const bool found = service && QueryServiceConfig(service, config) && QueryServiceStatus(service, &status);
    *state = status.dwCurrentState;
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return found;
  }

  // Registers "flash" for the earlier run's driver copy under a display name of its
  // own (so that a reinstall shows) and starts it in this process.
  void RegisterEarlierServiceHere() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateServiceA(manager, kDriverServiceName, "flash (earlier run)", SERVICE_ALL_ACCESS,
                                       SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       earlierDriverFile_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(StartServiceA(service, 0, nullptr));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }

  // An earlier run in a child process brings the driver up from its own folder and is
  // killed with SIGKILL while the driver is loaded.
  void LeaveServiceOfKilledRun() {
    HangingChild earlierRun([this](const HangingChild::Hang& hang) {
      CDriverService earlier;
      earlier.sleeper = [](uint32_t) {};
      hang(earlier.BringUpDriver(kFlashDevicePath, kDriverServiceName, earlierDriverFile_));
    });
    ASSERT_TRUE(earlierRun.Reported());
    earlierRun.Kill();
    ASSERT_TRUE(earlierRun.Succeeded()) << "the earlier run could not bring the driver up";
  }

  zentrel::testing::ServiceWorld world_{"zentrel-drvsvc"};
  const std::string driverFile_ = world_.driver();
  const std::string earlierDriverFile_ = world_.CopyDriverInto("earlier");
  CDriverService service_;
  std::vector<uint32_t> sleeps_;
};

TEST_F(DriverServiceTest, NewObjectHoldsNothing) {
  CDriverService fresh;
  EXPECT_TRUE(fresh.lastError.empty());
  EXPECT_EQ(fresh.deviceHandle, INVALID_HANDLE_VALUE);
}

TEST_F(DriverServiceTest, MissingDriverFileWithoutServiceFails) {
  fs::remove(driverFile_);
  EXPECT_FALSE(BringUp());
  EXPECT_EQ(service_.lastError, "Cannot find the driver file");
  EXPECT_EQ(service_.deviceHandle, INVALID_HANDLE_VALUE);
  ServiceConfig config;
  uint32_t state = 0;
  EXPECT_FALSE(Registration(&config, &state));
}

TEST_F(DriverServiceTest, BringUpInstallsStartsAndOpensTheDevice) {
  ASSERT_TRUE(BringUp()) << service_.lastError;
  EXPECT_NE(service_.deviceHandle, INVALID_HANDLE_VALUE);
  ServiceConfig config;
  uint32_t state = 0;
  ASSERT_TRUE(Registration(&config, &state));
  EXPECT_EQ(config.name, "flash");
  EXPECT_EQ(config.displayName, "flash");
  EXPECT_EQ(config.serviceType, SERVICE_KERNEL_DRIVER);
  EXPECT_EQ(config.startType, SERVICE_DEMAND_START);
  EXPECT_EQ(config.errorControl, SERVICE_ERROR_NORMAL);
  EXPECT_EQ(config.binaryPathName, driverFile_);
  EXPECT_EQ(state, SERVICE_RUNNING);
  // The driver ran at the first look after the start: nothing was waited for.
  EXPECT_TRUE(sleeps_.empty());

  service_.CloseDevice();
  EXPECT_EQ(service_.deviceHandle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(service_.TearDownDriver(kFlashDevicePath, kDriverServiceName, driverFile_));
  EXPECT_FALSE(Registration(&config, &state));
  EXPECT_FALSE(service_.OpenDevice(kFlashDevicePath));  // the driver is unloaded
}

TEST_F(DriverServiceTest, ServiceLeftRunningByKilledRunIsStoppedRemovedReinstalledAndStarted) {
  LeaveServiceOfKilledRun();
  ServiceConfig config;
  uint32_t state = 0;
  ASSERT_TRUE(Registration(&config, &state));
  EXPECT_EQ(state, SERVICE_RUNNING);
  EXPECT_EQ(config.binaryPathName, earlierDriverFile_);

  ASSERT_TRUE(BringUp()) << service_.lastError;
  EXPECT_NE(service_.deviceHandle, INVALID_HANDLE_VALUE);  // started here: the device is ours
  ASSERT_TRUE(Registration(&config, &state));
  EXPECT_EQ(config.binaryPathName, driverFile_);  // registered afresh for this run's file
  EXPECT_EQ(state, SERVICE_RUNNING);
}

TEST_F(DriverServiceTest, StoppedLeftoverIsRegisteredAfresh) {
  RegisterEarlierServiceHere();
  ASSERT_TRUE(service_.StopDriverService(kDriverServiceName));
  ASSERT_TRUE(BringUp()) << service_.lastError;
  ServiceConfig config;
  uint32_t state = 0;
  ASSERT_TRUE(Registration(&config, &state));
  EXPECT_EQ(config.displayName, "flash");
  EXPECT_EQ(config.binaryPathName, driverFile_);
}

TEST_F(DriverServiceTest, ServiceThatCannotBeStoppedIsNeitherRemovedNorReinstalled) {
  WriteMachineIni("SERVICE_STOP_FAIL=1\r\n");
  // Loaded in this process: the device open that follows the refused stop succeeds.
  RegisterEarlierServiceHere();
  ASSERT_TRUE(BringUp());
  EXPECT_NE(service_.deviceHandle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(service_.lastError, "Could not stop Service");
  ServiceConfig config;
  uint32_t state = 0;
  ASSERT_TRUE(Registration(&config, &state));
  EXPECT_EQ(config.displayName, "flash (earlier run)");
  EXPECT_EQ(config.binaryPathName, earlierDriverFile_);
  EXPECT_EQ(state, SERVICE_RUNNING);

  // Teardown leaves it too: it does not stop.
  service_.CloseDevice();
  EXPECT_TRUE(service_.TearDownDriver(kFlashDevicePath, kDriverServiceName, driverFile_));
  EXPECT_TRUE(Registration(&config, &state));
  EXPECT_EQ(config.displayName, "flash (earlier run)");
}

// As a Windows kernel driver that stays loaded: the service of a run that has ended,
// which refuses to stop, still serves its device to the next run.
TEST_F(DriverServiceTest, UnstoppableServiceOfEndedRunKeepsServingItsDevice) {
  WriteMachineIni("SERVICE_STOP_FAIL=1\r\n");
  LeaveServiceOfKilledRun();
  EXPECT_TRUE(BringUp());
  EXPECT_EQ(service_.lastError, "Could not stop Service");
  EXPECT_NE(service_.deviceHandle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(sleeps_.empty());
  ServiceConfig config;
  uint32_t state = 0;
  ASSERT_TRUE(Registration(&config, &state));
  EXPECT_EQ(config.binaryPathName, earlierDriverFile_);
  EXPECT_EQ(state, SERVICE_RUNNING);
}

TEST_F(DriverServiceTest, StartIsLookedAtFirstThenPolledUpToTenSeconds) {
  ManualClock clock(5000);
  SetTickClockForTesting(&clock);
  service_.sleeper = CDriverService().sleeper;  // the real sleeper, on the test clock
  struct Case {
    uint32_t startMs;
    bool started;
  };
  // The first look comes at once, the last 10 s after the start: a driver that needs
  // longer is given up.
  const std::vector<Case> cases = {{0, true},     {1, true},      {50, true},     {51, true},
                                   {900, true},   {9999, true},   {10000, true},  {10001, false},
                                   {60000, false}};
  for (const Case& c : cases) {
    WriteMachineIni("SERVICE_START_MS=" + std::to_string(c.startMs) + "\r\n");
    CDriverService service;
    service.lastError = "untouched";
    ASSERT_TRUE(service.InstallService(driverFile_, kDriverServiceName));
    const uint32_t before = clock.now;
    EXPECT_EQ(service.StartDriverService(kDriverServiceName), c.started) << c.startMs;
    if (c.started) {
      EXPECT_EQ(service.lastError, "untouched") << c.startMs;
      // Found running at the first look that came after it was up.
      EXPECT_EQ(clock.now - before, (c.startMs + 49) / 50 * 50) << c.startMs;
      EXPECT_TRUE(service.OpenDevice(kFlashDevicePath)) << c.startMs;
    } else {
      EXPECT_EQ(service.lastError, "Could not StartService and time out.") << c.startMs;
      EXPECT_EQ(clock.now - before, 10000u) << c.startMs;
      EXPECT_FALSE(service.OpenDevice(kFlashDevicePath)) << c.startMs;
    }
    service.CloseDevice();
    // Drop the service (and a start still pending) before the next case.
    ResetServiceManagerForTesting();
    fs::remove(world_ / "root/services.ini");
  }
}

TEST_F(DriverServiceTest, StartSlowerThanTenPollsFailsTheBringUp) {
  WriteMachineIni("SERVICE_START_MS=3600000\r\n");
  EXPECT_TRUE(service_.InstallService(driverFile_, kDriverServiceName));
  EXPECT_FALSE(service_.StartDriverService(kDriverServiceName));
  EXPECT_EQ(service_.lastError, "Could not StartService and time out.");
  EXPECT_EQ(sleeps_, std::vector<uint32_t>(200, 50));

  // The bring-up meets the same start still pending and gives up as well.
  sleeps_.clear();
  EXPECT_FALSE(BringUp());
  EXPECT_EQ(service_.deviceHandle, INVALID_HANDLE_VALUE);
}

TEST_F(DriverServiceTest, DelayedStartWithTheRealSleep) {
  WriteMachineIni("SERVICE_START_MS=1500\r\n");
  CDriverService service;  // its own, real sleeper
  ASSERT_TRUE(service.InstallService(driverFile_, kDriverServiceName));
  ASSERT_TRUE(service.StartDriverService(kDriverServiceName)) << service.lastError;
  EXPECT_TRUE(service.OpenDevice(kFlashDevicePath));
  EXPECT_TRUE(service.TearDownDriver(kFlashDevicePath, kDriverServiceName, driverFile_));
}

TEST_F(DriverServiceTest, TearDownWithoutServiceDoesNothing) {
  service_.lastError = "earlier";
  EXPECT_TRUE(service_.TearDownDriver(kFlashDevicePath, kDriverServiceName, driverFile_));
  EXPECT_EQ(service_.lastError, "earlier");
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_FALSE(fs::exists(world_ / "root/services.ini"));
}

TEST_F(DriverServiceTest, NonAdministratorCannotInstallOrStart) {
  SetAdministratorForTesting(false);
  EXPECT_FALSE(BringUp());
  EXPECT_EQ(service_.lastError, "CreateService Failed.");
  EXPECT_EQ(service_.deviceHandle, INVALID_HANDLE_VALUE);
  ServiceConfig config;
  uint32_t state = 0;
  EXPECT_FALSE(Registration(&config, &state));

  // Registered by an administrator, the service still does not start for this user.
  SetAdministratorForTesting(true);
  ASSERT_TRUE(service_.InstallService(driverFile_, kDriverServiceName));
  SetAdministratorForTesting(false);
  EXPECT_FALSE(service_.StartDriverService(kDriverServiceName));
  EXPECT_EQ(service_.lastError, "Could not StartService.");
  EXPECT_FALSE(BringUp());
  EXPECT_FALSE(service_.OpenDevice(kFlashDevicePath));
}

TEST_F(DriverServiceTest, OperationsOnMissingServiceFailWithTheirTexts) {
  struct Case {
    const char* what;
    bool (*run)(CDriverService&);
    const char* lastError;
  };
  const std::vector<Case> cases = {
      {"start", [](CDriverService& s) { return s.StartDriverService("flash"); }, "Open Service Failed"},
      {"stop", [](CDriverService& s) { return s.StopDriverService("flash"); }, "Could not open Service"},
      {"remove", [](CDriverService& s) { return s.RemoveService("flash"); }, "Could not open Service"},
      {"exists", [](CDriverService& s) { return s.ServiceExists("flash"); }, ""},
  };
  for (const Case& c : cases) {
    service_.lastError.clear();
    EXPECT_FALSE(c.run(service_)) << c.what;
    EXPECT_EQ(service_.lastError, c.lastError) << c.what;
  }
}

TEST_F(DriverServiceTest, StopOfStoppedServiceNeedsNoPoll) {
  ASSERT_TRUE(service_.InstallService(driverFile_, kDriverServiceName));
  EXPECT_TRUE(service_.StopDriverService(kDriverServiceName));
  EXPECT_TRUE(sleeps_.empty());
  ASSERT_TRUE(service_.StartDriverService(kDriverServiceName));
  sleeps_.clear();
  EXPECT_TRUE(service_.StopDriverService(kDriverServiceName));
  // Stopped by the time of the first look after the stop was asked for.
  EXPECT_TRUE(sleeps_.empty());
  EXPECT_TRUE(service_.RemoveService(kDriverServiceName));
  EXPECT_FALSE(service_.ServiceExists(kDriverServiceName));
}

TEST_F(DriverServiceTest, InstallTwiceFails) {
  ASSERT_TRUE(service_.InstallService(driverFile_, kDriverServiceName));
  EXPECT_FALSE(service_.InstallService(driverFile_, kDriverServiceName));
  EXPECT_EQ(service_.lastError, "CreateService Failed.");
}

TEST_F(DriverServiceTest, ReopeningTheDeviceClosesTheEarlierHandle) {
  ASSERT_TRUE(BringUp());
  const Handle first = service_.deviceHandle;
  ASSERT_TRUE(service_.OpenDevice(kFlashDevicePath));
  EXPECT_NE(service_.deviceHandle, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CloseHandle(first)) << "the earlier handle was still open";

  // Destruction closes the device.
  auto scoped = std::make_unique<CDriverService>();
  ASSERT_TRUE(scoped->OpenDevice(kFlashDevicePath));
  const Handle held = scoped->deviceHandle;
  scoped.reset();
  EXPECT_FALSE(CloseHandle(held));
}

}  // namespace
}  // namespace zentrel
