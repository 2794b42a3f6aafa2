// The updater's driver service on the system's own service manager, with the kernel
// driver flash.sys beside the program: installed, started with the machine it is to
// emulate, reached through \\.\flash in frames of the flash codec, stopped and removed,
// in wine's driver host. The run's side is the real one (CDriverService and the
// platform's calls, or the real zentrel.exe); only the leftovers of earlier runs are
// planted with the system's calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "driver/kernel/flash_requests.h"
#include "firmware/driver_records.h"
#include "firmware/driver_service.h"
#include "platform/device/device_table.h"
#include "platform/device/flash_frame_client.h"
#include "platform/modules/module_path.h"
#include "platform/win32api/named_mutex.h"
#include "support/process_runner.h"
#include "support/temp_folder.h"
#include "update_world.h"

namespace zentrel {
namespace {

// The layer's own numbers, named before the system's macros of the same names.
constexpr platform::Handle kNoDevice = platform::INVALID_HANDLE_VALUE;
constexpr uint32_t kFileNotFound = platform::ERROR_FILE_NOT_FOUND;

}  // namespace
}  // namespace zentrel

#include <windows.h>

namespace zentrel {
namespace {

static_assert(platform::kFlashFrameControlCode == ZENTREL_IOCTL_FLASH_FRAME,
              "the program and the driver agree on the frame's control code");

namespace fs = std::filesystem;

const char kParametersKey[] = "SYSTEM\\CurrentControlSet\\Services\\flash\\Parameters";

// The system's spelling of a whole path, as the service manager and the driver see it.
std::string SystemPath(const std::string& path) {
  std::string full = fs::absolute(path).make_preferred().string();
  while (full.size() > 3 && full.back() == '\\') full.pop_back();
  return full;
}

// What the system's service manager holds for the service "flash"; nullopt when none.
struct Registered {
  DWORD type = 0;
  DWORD start = 0;
  std::string image;
  DWORD state = 0;
};

std::optional<Registered> RegisteredFlashService() {
  SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return std::nullopt;
  SC_HANDLE service = ::OpenServiceA(manager, "flash", SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
  std::optional<Registered> found;
  if (service) {
    Registered registered;
    alignas(QUERY_SERVICE_CONFIGA) char buffer[8192];
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
    DWORD needed = 0;
    if (::QueryServiceConfigA(service, config, sizeof buffer, &needed)) {
      registered.type = config->dwServiceType;
      registered.start = config->dwStartType;
      registered.image = config->lpBinaryPathName ? config->lpBinaryPathName : "";
    }
    SERVICE_STATUS status{};
    if (::QueryServiceStatus(service, &status)) registered.state = status.dwCurrentState;
    found = registered;
    ::CloseServiceHandle(service);
  }
  ::CloseServiceHandle(manager);
  return found;
}

std::optional<std::string> MachineFolderValue() {
  char value[1024] = {};
  DWORD size = sizeof value;
  if (::RegGetValueA(HKEY_LOCAL_MACHINE, kParametersKey, "MachineFolder", RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return std::string(value);
}

void PlantMachineFolderValue(const std::string& folder) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kParametersKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(::RegSetValueExA(key, "MachineFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>(folder.size() + 1)),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
}

// Stops and deletes whatever service "flash" is registered, so that a failed case
// leaves the next one a clean manager.
void RemoveFlashService() {
  SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return;
  if (SC_HANDLE service = ::OpenServiceA(manager, "flash", SERVICE_ALL_ACCESS)) {
    SERVICE_STATUS status;
    ::ControlService(service, SERVICE_CONTROL_STOP, &status);
    ::DeleteService(service);
    ::CloseServiceHandle(service);
  }
  ::CloseServiceHandle(manager);
}

// An earlier run's service, registered with the system's calls: with image as its
// driver, and started on machineFolder when one is given.
void PlantFlashService(const std::string& image, const std::optional<std::string>& machineFolder) {
  SC_HANDLE manager = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = ::CreateServiceA(manager, "flash", "flash", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr) << ::GetLastError();
  if (machineFolder) {
    PlantMachineFolderValue(*machineFolder);
    // The driver host may still be starting the prefix's own drivers the first time
    // and answer with a time-out although the driver came up.
    if (!::StartServiceA(service, 0, nullptr)) {
      EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SERVICE_REQUEST_TIMEOUT));
    }
    SERVICE_STATUS status{};
    EXPECT_TRUE(::QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
  }
  ::CloseServiceHandle(service);
  ::CloseServiceHandle(manager);
}

// One update world, whose program folder holds the kernel driver as its flash.sys, and
// this process standing in for the program in it: the platform's service manager and
// devices are the system's, and the machine named is the world's.
class KernelServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveFlashService();
    ASSERT_TRUE(world_.Ready());
    ASSERT_TRUE(world_.MakeProgram());
    platform::SetModuleFileNameForTesting(world_.ProgramPath());
    service_.sleeper = [](uint32_t milliseconds) { ::Sleep(milliseconds); };
  }
  void TearDown() override {
    service_.CloseDevice();
    platform::SetModuleFileNameForTesting(std::nullopt);
    RemoveFlashService();
  }

  std::string DriverFile() const { return world_.ProgramDir() + "/flash.sys"; }
  bool BringUp() { return service_.BringUpDriver(kFlashDevicePath, kDriverServiceName, DriverFile()); }
  void TearDownDriver() { service_.TearDownDriver(kFlashDevicePath, kDriverServiceName, DriverFile()); }

  e2e::UpdateWorld world_{"corvane"};
  testing::ScopedEnvironment root_{"ZENTREL_SYSTEM_ROOT", world_.RootDir()};
  testing::ScopedEnvironment machine_{"ZENTREL_MACHINE", world_.MachineDir()};
  CDriverService service_;
};

// The request channel's check-support record: the all-zero request.
bool SendCheckSupport(platform::Handle device, DriverRequest* reply, uint32_t* error) {
  const DriverRequest request{};
  uint8_t in[sizeof(DriverRequest)] = {};
  uint8_t out[sizeof(DriverRequest)] = {};
  EncodeRecord(request, in);
  uint32_t returned = 0;
  if (!platform::DeviceIoControl(device, IOCTL_FLASH_CHECK_SUPPORT, in, sizeof in, out, sizeof out, &returned)) {
    *error = platform::GetLastError();
    return false;
  }
  *reply = DecodeRecord<DriverRequest>(out);
  return returned == sizeof out;
}

TEST_F(KernelServiceTest, TheDriverComesUpWithTheNamedMachineAnswersAndGoesAway) {
  ASSERT_TRUE(BringUp()) << service_.lastError;
  const std::optional<Registered> registered = RegisteredFlashService();
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->type, static_cast<DWORD>(SERVICE_KERNEL_DRIVER));
  EXPECT_EQ(registered->start, static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_EQ(registered->state, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(registered->image, SystemPath(DriverFile())) << "a whole path: the manager refuses a relative one";
  EXPECT_EQ(MachineFolderValue(), SystemPath(world_.MachineDir()));

  // The service's own handle was admitted by the driver's answer to the open frame; a
  // second one opens beside it, and a request comes back from the driver's dispatch.
  EXPECT_NE(service_.deviceHandle, kNoDevice);
  const platform::Handle device = platform::OpenDevice(kFlashDevicePath);
  ASSERT_NE(device, kNoDevice) << platform::GetLastError();
  DriverRequest reply{};
  uint32_t error = 0;
  EXPECT_TRUE(SendCheckSupport(device, &reply, &error)) << error;
  EXPECT_EQ(reply.Status, 0u) << "the machine's firmware supports the program";
  EXPECT_NE(world_.Events().find("request title=Check Support Zentrel status=0x0"), std::string::npos)
      << "the driver answered from the machine named";
  EXPECT_TRUE(platform::CloseHandle(device));
  service_.CloseDevice();

  TearDownDriver();
  EXPECT_FALSE(RegisteredFlashService()) << "the service is removed";
  EXPECT_EQ(platform::OpenDevice(kFlashDevicePath), kNoDevice);
  EXPECT_EQ(platform::GetLastError(), kFileNotFound) << "stopping took the device away";
}

// The driver host has a current folder of its own: a machine named relative to the
// updater's is written as the whole path the updater means.
TEST_F(KernelServiceTest, AMachineNamedRelativelyIsWrittenWhole) {
  const fs::path before = fs::current_path();
  fs::current_path(fs::path(world_.MachineDir()).parent_path());
  bool up = false;
  {
    testing::ScopedEnvironment machine{"ZENTREL_MACHINE", "machine"};
    up = BringUp();
  }
  fs::current_path(before);
  ASSERT_TRUE(up) << service_.lastError;
  EXPECT_EQ(MachineFolderValue(), SystemPath(world_.MachineDir()));
  service_.CloseDevice();
  TearDownDriver();
}

// A killed run leaves its service behind, stopped or still running (on another
// machine); the next run registers its own driver afresh and starts it on its machine.
TEST_F(KernelServiceTest, AServiceLeftByAnEarlierRunIsReplaced) {
  testing::TempFolder otherMachine;
  // A machine of its own for the earlier run's driver to emulate.
  for (const fs::directory_entry& entry : fs::directory_iterator(world_.MachineDir())) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), fs::path(otherMachine.path()) / entry.path().filename());
  }
  struct Case {
    const char* what;
    std::string image;
    std::optional<std::string> runningOn;
  };
  const Case cases[] = {
      {"registered with another driver file, stopped", SystemPath(world_.MachineDir()) + "\\old\\flash.sys",
       std::nullopt},
      {"running on another machine", SystemPath(DriverFile()), SystemPath(otherMachine.path())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlantFlashService(c.image, c.runningOn);
    ASSERT_TRUE(BringUp()) << service_.lastError;
    const std::optional<Registered> registered = RegisteredFlashService();
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->image, SystemPath(DriverFile()));
    EXPECT_EQ(registered->state, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(MachineFolderValue(), SystemPath(world_.MachineDir()));
    service_.CloseDevice();
    TearDownDriver();
    EXPECT_FALSE(RegisteredFlashService());
  }
}

// The driver refuses to start without a machine: the bring-up fails with the words of
// its last step and no device appears. A value an earlier run left in the service's
// parameters never stands in for the machine this run names, or names not.
TEST_F(KernelServiceTest, ADriverThatCannotStartGivesNoDevice) {
  testing::TempFolder leftover;
  const std::string missing = world_.MachineDir() + "/not there";
  const std::optional<std::string> nothingNamed;
  for (const std::optional<std::string>* named : {static_cast<const std::optional<std::string>*>(nullptr),
                                                  &nothingNamed}) {
    const bool none = named != nullptr;
    SCOPED_TRACE(none ? "no machine named, a stale value left" : "a machine folder that is not there");
    PlantMachineFolderValue(SystemPath(leftover.path()));
    testing::ScopedEnvironment root{"ZENTREL_SYSTEM_ROOT", none ? std::nullopt : std::optional(world_.RootDir())};
    testing::ScopedEnvironment machine{"ZENTREL_MACHINE", none ? std::nullopt : std::optional(missing)};
    EXPECT_FALSE(BringUp());
    EXPECT_EQ(service_.lastError, "CreateService Failed.") << "the reinstall after the failed start";
    EXPECT_EQ(service_.deviceHandle, kNoDevice);
    EXPECT_EQ(platform::OpenDevice(kFlashDevicePath), kNoDevice);
    const std::optional<Registered> registered = RegisteredFlashService();
    ASSERT_TRUE(registered) << "a failed bring-up leaves the service registered";
    EXPECT_NE(registered->state, static_cast<DWORD>(SERVICE_RUNNING));
    if (none) EXPECT_FALSE(MachineFolderValue()) << "the stale value was removed";
    else EXPECT_EQ(MachineFolderValue(), SystemPath(missing));
    TearDownDriver();
    EXPECT_FALSE(RegisteredFlashService());
  }
}

// A second updater while this process holds the named mutex and the driver: it ends
// as a second instance and leaves the service and the device of the first alone.
TEST_F(KernelServiceTest, ASecondInstanceLeavesTheDriverOfTheFirstAlone) {
  platform::NamedMutex first;
  ASSERT_TRUE(first.Create("Zentrel"));
  ASSERT_TRUE(first.TryLock());
  ASSERT_TRUE(BringUp()) << service_.lastError;

  const testing::ProcessResult second = world_.RunSilent();
  EXPECT_EQ(second.exitStatus, 128) << e2e::Described(second);
  const std::optional<Registered> registered = RegisteredFlashService();
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->state, static_cast<DWORD>(SERVICE_RUNNING));
  DriverRequest reply{};
  uint32_t error = 0;
  EXPECT_TRUE(SendCheckSupport(service_.deviceHandle, &reply, &error)) << "the first one's device still answers: "
                                                                       << error;
  EXPECT_FALSE(world_.ProgramRequested()) << world_.Events();
  first.Unlock();
}

// The real updater with the kernel driver beside it: a silent update through the
// system's service manager and the driver host, and no service left at its end.
TEST_F(KernelServiceTest, ASilentUpdateRunsThroughTheKernelDriverAndRemovesIt) {
  platform::SetModuleFileNameForTesting(std::nullopt);
  const testing::ProcessResult result = world_.RunSilent();
  EXPECT_EQ(result.exitStatus, 0) << e2e::Described(result);
  EXPECT_TRUE(world_.Programmed()) << world_.Events();
  EXPECT_FALSE(RegisteredFlashService()) << "the run stopped and removed its service";
}

}  // namespace
}  // namespace zentrel
