#include "platform/device/service_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/device/device_table.h"
#include "platform/device/service_database.h"
#include "platform/device/service_faults.h"
#include "platform/host/sync_event.h"
#include "platform/host/user.h"
#include "support/forked_children.h"
#include "support/manual_clock.h"
#include "support/service_world.h"

namespace zentrel::platform {
namespace {

constexpr const char* kDevice = "\\\\.\\flash";

using zentrel::testing::HangingChild;
using zentrel::testing::ManualClock;
using zentrel::testing::ReadTextFile;
using zentrel::testing::WriteTextFile;

// The world of the service tests; each test writes machine.ini as it needs.
class ServiceManagerTest : public ::testing::Test {
 protected:
  void WriteMachineIni(const std::string& faults) { world_.WriteMachineIni(faults); }

  SC_HANDLE Manager() { return OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS); }

  SC_HANDLE Create(SC_HANDLE manager, const char* name, const std::string& binary) {
    return CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                          SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // Registers "flash" for the driver copy and leaves no handle open.
  void Register(const std::string& binary) {
    SC_HANDLE manager = Manager();
    SC_HANDLE service = Create(manager, "flash", binary);
    ASSERT_NE(service, nullptr) << GetLastError();
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }

  SERVICE_STATUS Interrogate(SC_HANDLE service, bool* succeeded, uint32_t* error) {
    SERVICE_STATUS status{};
    SetLastError(0);
    *succeeded = ControlService(service, SERVICE_CONTROL_INTERROGATE, &status);
    *error = *succeeded ? 0 : GetLastError();
    return status;
  }

  static bool DeviceOpens() {
    const Handle device = OpenDevice(kDevice);
    if (device == INVALID_HANDLE_VALUE) return false;
    CloseHandle(device);
    return true;
  }

  std::vector<ServiceRecord> StoredRecords() {
    return ParseServiceRecords(ReadTextFile(world_ / (std::string("root/") + kServiceDatabaseFile)));
  }

  // A child process registers and starts "flash" (loading the driver into itself),
  // reports, and is killed with SIGKILL: what a crashed earlier run leaves behind.
  void LeaveServiceOfKilledProcess() {
    HangingChild child([this](const HangingChild::Hang& hang) {
      SC_HANDLE manager = Manager();
      SC_HANDLE service = Create(manager, "flash", driver_);
      hang(service && StartServiceA(service, 0, nullptr));
    });
    ASSERT_TRUE(child.Reported());
    child.Kill();
    ASSERT_TRUE(child.Succeeded()) << "the child could not start the service";
  }

  zentrel::testing::ServiceWorld world_{"zentrel-scm"};
  const std::string driver_ = world_.driver();
};

TEST_F(ServiceManagerTest, CreatedServiceIsPersistedAndFoundAgain) {
  SC_HANDLE manager = Manager();
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = CreateServiceA(manager, "flash", "Flash Driver", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, driver_.c_str(), nullptr,
                                     nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(CloseServiceHandle(service));
  EXPECT_TRUE(CloseServiceHandle(manager));

  const std::vector<ServiceRecord> records = StoredRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, "flash");
  EXPECT_EQ(records[0].displayName, "Flash Driver");
  EXPECT_EQ(records[0].type, SERVICE_KERNEL_DRIVER);
  EXPECT_EQ(records[0].startType, SERVICE_DEMAND_START);
  EXPECT_EQ(records[0].errorControl, SERVICE_ERROR_NORMAL);
  EXPECT_EQ(records[0].binaryPath, driver_);
  EXPECT_EQ(records[0].state, SERVICE_STOPPED);

  // A later process knows nothing of this one but the records.
  ResetServiceManagerForTesting();
  manager = Manager();
  service = OpenServiceA(manager, "FLASH", SERVICE_ALL_ACCESS);  // names match without regard to case
  ASSERT_NE(service, nullptr);
  ServiceConfig config;
  ASSERT_TRUE(QueryServiceConfig(service, &config));
  EXPECT_EQ(config.name, "flash");
  EXPECT_EQ(config.displayName, "Flash Driver");
  EXPECT_EQ(config.binaryPathName, driver_);
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  EXPECT_EQ(status.dwServiceType, SERVICE_KERNEL_DRIVER);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

TEST_F(ServiceManagerTest, CreateAndOpenRefusals) {
  SC_HANDLE manager = Manager();
  SC_HANDLE first = Create(manager, "flash", driver_);
  ASSERT_NE(first, nullptr);
  CloseServiceHandle(first);

  struct Case {
    const char* what;
    const char* name;
    uint32_t type;
    std::string binary;
    uint32_t error;
  };
  const std::vector<Case> cases = {
      {"same name", "flash", SERVICE_KERNEL_DRIVER, driver_, ERROR_SERVICE_EXISTS},
      {"same name, other case", "Flash", SERVICE_KERNEL_DRIVER, driver_, ERROR_SERVICE_EXISTS},
      {"empty name", "", SERVICE_KERNEL_DRIVER, driver_, ERROR_INVALID_NAME},
      {"slash in name", "a/b", SERVICE_KERNEL_DRIVER, driver_, ERROR_INVALID_NAME},
      {"backslash in name", "a\\b", SERVICE_KERNEL_DRIVER, driver_, ERROR_INVALID_NAME},
      {"line end in name", "a\nState=4", SERVICE_KERNEL_DRIVER, driver_, ERROR_INVALID_NAME},
      {"line end in path", "other", SERVICE_KERNEL_DRIVER, driver_ + "\nState=4", ERROR_INVALID_PARAMETER},
      {"empty path", "other", SERVICE_KERNEL_DRIVER, "", ERROR_INVALID_PARAMETER},
      {"not a kernel driver", "other", 0x10, driver_, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    SC_HANDLE service = CreateServiceA(manager, c.name, c.name, SERVICE_ALL_ACCESS, c.type, SERVICE_DEMAND_START,
                                       SERVICE_ERROR_NORMAL, c.binary.c_str(), nullptr, nullptr, nullptr, nullptr,
                                       nullptr);
    EXPECT_EQ(service, nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    if (service) CloseServiceHandle(service);
  }
  const std::string longName(300, 'x');
  EXPECT_EQ(Create(manager, longName.c_str(), driver_), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);

  EXPECT_EQ(OpenServiceA(manager, "missing", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(StoredRecords().size(), 1u);
  CloseServiceHandle(manager);

  EXPECT_EQ(OpenSCManagerA("elsewhere", nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(OpenSCManagerA(nullptr, "OtherDatabase", SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DATABASE_DOES_NOT_EXIST);
}

TEST_F(ServiceManagerTest, HandlesAreCheckedAndCounted) {
  EXPECT_EQ(OpenServiceHandleCount(), 0u);
  SC_HANDLE manager = Manager();
  SC_HANDLE service = Create(manager, "flash", driver_);
  EXPECT_EQ(OpenServiceHandleCount(), 2u);

  // A manager handle is no service handle, and the other way round.
  SERVICE_STATUS status{};
  EXPECT_FALSE(QueryServiceStatus(manager, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenServiceA(service, "flash", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  EXPECT_TRUE(CloseServiceHandle(service));
  EXPECT_FALSE(CloseServiceHandle(service));  // closed twice
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(QueryServiceStatus(service, &status));  // a closed handle is never followed
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseServiceHandle(nullptr));
  EXPECT_TRUE(CloseServiceHandle(manager));
  EXPECT_EQ(OpenServiceHandleCount(), 0u);
}

TEST_F(ServiceManagerTest, AccessRightsOfHandleAreHonoured) {
  Register(driver_);
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  EXPECT_EQ(Create(manager, "other", driver_), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SC_HANDLE service = OpenServiceA(manager, "flash", SERVICE_QUERY_STATUS);
  ASSERT_NE(service, nullptr);
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteService(service));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SERVICE_STATUS status{};
  EXPECT_TRUE(QueryServiceStatus(service, &status));
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

TEST_F(ServiceManagerTest, NonAdministratorCanLookButNotChange) {
  Register(driver_);
  SetAdministratorForTesting(false);
  SC_HANDLE manager = Manager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(Create(manager, "other", driver_), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  SC_HANDLE service = OpenServiceA(manager, "flash", SERVICE_ALL_ACCESS);
  ASSERT_NE(service, nullptr);
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeviceOpens());
  EXPECT_FALSE(DeleteService(service));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  bool succeeded = true;
  uint32_t error = 0;
  EXPECT_EQ(Interrogate(service, &succeeded, &error).dwCurrentState, SERVICE_STOPPED);
  EXPECT_EQ(error, ERROR_SERVICE_NOT_ACTIVE);
  CloseServiceHandle(service);

  // A running service cannot be stopped by an ordinary user either.
  SetAdministratorForTesting(true);
  service = OpenServiceA(manager, "flash", SERVICE_ALL_ACCESS);
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  SetAdministratorForTesting(false);
  SERVICE_STATUS status{};
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeviceOpens());
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  EXPECT_EQ(StoredRecords().size(), 1u);
}

TEST_F(ServiceManagerTest, StartLoadsTheDriverAndStopUnloadsIt) {
  Register(driver_);
  SC_HANDLE manager = Manager();
  SC_HANDLE service = OpenServiceA(manager, "flash", SERVICE_ALL_ACCESS);
  ASSERT_NE(service, nullptr);
  EXPECT_FALSE(DeviceOpens());

  ASSERT_TRUE(StartServiceA(service, 0, nullptr)) << GetLastError();
  EXPECT_TRUE(DeviceOpens());
  bool succeeded = false;
  uint32_t error = 0;
  SERVICE_STATUS status = Interrogate(service, &succeeded, &error);
  EXPECT_TRUE(succeeded);
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP);
  EXPECT_EQ(StoredRecords().at(0).state, SERVICE_RUNNING);
  EXPECT_EQ(StoredRecords().at(0).processId, ::getpid());

  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

  status = {};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  EXPECT_FALSE(DeviceOpens());
  EXPECT_EQ(StoredRecords().at(0).state, SERVICE_STOPPED);

  status = Interrogate(service, &succeeded, &error);
  EXPECT_FALSE(succeeded);
  EXPECT_EQ(error, ERROR_SERVICE_NOT_ACTIVE);
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);  // filled in although the request failed
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
  EXPECT_FALSE(ControlService(service, 2 /* pause: no driver accepts it */, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);

  // Stopped, it starts again.
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  EXPECT_TRUE(DeviceOpens());
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

TEST_F(ServiceManagerTest, StartFailuresLeaveTheServiceStopped) {
  const std::string notADriver = world_ / "program/notes.sys";
  WriteTextFile(notADriver, "this is no driver module");
  struct Case {
    const char* what;
    std::string binary;
    uint32_t error;
  };
  const std::vector<Case> cases = {
      {"binary missing", world_ / "program/missing.sys", ERROR_FILE_NOT_FOUND},
      {"binary is no driver", notADriver, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    SC_HANDLE manager = Manager();
    SC_HANDLE service = Create(manager, "broken", c.binary);
    ASSERT_NE(service, nullptr) << c.what;
    EXPECT_FALSE(StartServiceA(service, 0, nullptr)) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED) << c.what;
    EXPECT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    EXPECT_TRUE(StoredRecords().empty()) << c.what;
  }
}

TEST_F(ServiceManagerTest, DelayedStartRunsOnceItsTimeHasPassed) {
  ManualClock clock(1000);
  SetTickClockForTesting(&clock);
  WriteMachineIni("SERVICE_START_MS=0x5DC\r\n");  // 1500 ms
  Register(driver_);
  SC_HANDLE manager = Manager();
  SC_HANDLE service = OpenServiceA(manager, "flash", SERVICE_ALL_ACCESS);

  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  bool succeeded = true;
  uint32_t error = 0;
  EXPECT_EQ(Interrogate(service, &succeeded, &error).dwCurrentState, SERVICE_START_PENDING);
  EXPECT_EQ(error, ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  EXPECT_FALSE(DeviceOpens());
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
  SERVICE_STATUS status{};
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);

  clock.now += 1499;
  EXPECT_EQ(Interrogate(service, &succeeded, &error).dwCurrentState, SERVICE_START_PENDING);
  EXPECT_FALSE(DeviceOpens());
  clock.now += 1;
  status = Interrogate(service, &succeeded, &error);
  EXPECT_TRUE(succeeded);
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  EXPECT_TRUE(DeviceOpens());
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

TEST_F(ServiceManagerTest, ServiceThatCannotBeStoppedKeepsRunning) {
  struct Case {
    const char* faults;
    bool stops;
  };
  // Only SERVICE_STOP_FAIL=1 makes the driver refuse; other values are no switch.
  const std::vector<Case> cases = {
      {"SERVICE_STOP_FAIL=1\r\n", false},
      {"SERVICE_STOP_FAIL = 0x1\r\n", false},
      {"SERVICE_STOP_FAIL=0\r\n", true},
      {"SERVICE_STOP_FAIL=yes\r\n", true},
      {"", true},
  };
  Register(driver_);
  for (const Case& c : cases) {
    WriteMachineIni(c.faults);
    SC_HANDLE manager = Manager();
    SC_HANDLE service = OpenServiceA(manager, "flash", SERVICE_ALL_ACCESS);
    ASSERT_TRUE(StartServiceA(service, 0, nullptr)) << c.faults;
    SERVICE_STATUS status{};
    EXPECT_EQ(ControlService(service, SERVICE_CONTROL_STOP, &status), c.stops) << c.faults;
    EXPECT_EQ(DeviceOpens(), !c.stops) << c.faults;
    if (!c.stops) {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
      EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
      EXPECT_EQ(status.dwControlsAccepted, 0u);
      // Once the fault is gone, it stops.
      WriteMachineIni("");
      EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    }
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED) << c.faults;
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }
}

// A kernel driver outlives the process that loaded it: the next process to look at the
// service finds it running and its device served, and can stop it.
TEST_F(ServiceManagerTest, ServiceOfKilledProcessKeepsServingItsDevice) {
  LeaveServiceOfKilledProcess();
  EXPECT_EQ(StoredRecords().at(0).state, SERVICE_RUNNING);
  EXPECT_NE(StoredRecords().at(0).processId, ::getpid());
  SC_HANDLE manager = Manager();
  SC_HANDLE service = OpenServiceA(manager, "flash", SERVICE_ALL_ACCESS);
  ASSERT_NE(service, nullptr);
  bool succeeded = false;
  uint32_t error = 0;
  EXPECT_EQ(Interrogate(service, &succeeded, &error).dwCurrentState, SERVICE_RUNNING);
  EXPECT_TRUE(succeeded);
  EXPECT_TRUE(DeviceOpens());
  EXPECT_EQ(StoredRecords().at(0).processId, ::getpid()) << "served here now";
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  EXPECT_FALSE(DeviceOpens());
  EXPECT_EQ(StoredRecords().at(0).processId, 0);
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  EXPECT_TRUE(DeviceOpens());
  EXPECT_EQ(StoredRecords().at(0).processId, ::getpid());
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

TEST_F(ServiceManagerTest, PendingStartOfKilledProcessReadsAsStopped) {
  WriteMachineIni("SERVICE_START_MS=600000\r\n");
  LeaveServiceOfKilledProcess();
  EXPECT_EQ(StoredRecords().at(0).state, SERVICE_START_PENDING);
  SC_HANDLE manager = Manager();
  SC_HANDLE service = OpenServiceA(manager, "flash", SERVICE_ALL_ACCESS);
  bool succeeded = true;
  uint32_t error = 0;
  EXPECT_EQ(Interrogate(service, &succeeded, &error).dwCurrentState, SERVICE_STOPPED);
  EXPECT_EQ(error, ERROR_SERVICE_NOT_ACTIVE);
  EXPECT_EQ(StoredRecords().at(0).state, SERVICE_STOPPED);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

TEST_F(ServiceManagerTest, DeletedServiceGoesWithItsLastHandle) {
  Register(driver_);
  SC_HANDLE manager = Manager();
  SC_HANDLE service = OpenServiceA(manager, "flash", SERVICE_ALL_ACCESS);
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  ASSERT_TRUE(DeleteService(service));
  EXPECT_FALSE(DeleteService(service));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  EXPECT_EQ(Create(manager, "flash", driver_), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);

  // Running, it stays registered after its handle is closed.
  CloseServiceHandle(service);
  EXPECT_EQ(StoredRecords().size(), 1u);
  service = OpenServiceA(manager, "flash", SERVICE_ALL_ACCESS);
  ASSERT_NE(service, nullptr);
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  EXPECT_EQ(StoredRecords().size(), 1u);
  CloseServiceHandle(service);
  EXPECT_TRUE(StoredRecords().empty());

  EXPECT_EQ(OpenServiceA(manager, "flash", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  service = Create(manager, "flash", driver_);
  EXPECT_NE(service, nullptr);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

}  // namespace
}  // namespace zentrel::platform
