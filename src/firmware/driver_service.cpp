#include "firmware/driver_service.h"

#include "platform/device/flash_service_client.h"
#include "platform/files/read_only_file.h"
#include "platform/device/service_manager.h"
#include "platform/host/sync_event.h"

namespace zentrel {
namespace {

using platform::SC_HANDLE;

// Closes a manager or service handle when it goes out of scope, so that no return
// path can leave one open. Declare the manager first: the service closes before it.
class ScopedServiceHandle {
 public:
  explicit ScopedServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ScopedServiceHandle() {
    if (handle_) platform::CloseServiceHandle(handle_);
  }
  ScopedServiceHandle(const ScopedServiceHandle&) = delete;
  ScopedServiceHandle& operator=(const ScopedServiceHandle&) = delete;

  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

SC_HANDLE OpenManager() { return platform::OpenSCManagerA(nullptr, nullptr, platform::SC_MANAGER_ALL_ACCESS); }

SC_HANDLE OpenNamedService(const ScopedServiceHandle& manager, const std::string& name) {
  return platform::OpenServiceA(manager.get(), name.c_str(), platform::SERVICE_ALL_ACCESS);
}

// The manager and one service opened together for a control operation (the service
// closes before the manager). OpenedFor says which of the two failed, in the caller's
// own words for the service.
struct OpenedService {
  explicit OpenedService(const std::string& name)
      : manager(OpenManager()), service(manager ? OpenNamedService(manager, name) : nullptr) {}
  ScopedServiceHandle manager;
  ScopedServiceHandle service;
};

bool OpenedFor(const OpenedService& opened, const char* serviceFailure, std::string* lastError) {
  if (!opened.manager) {
    *lastError = "Could not open Service Control Manager";
    return false;
  }
  if (!opened.service) {
    *lastError = serviceFailure;
    return false;
  }
  return true;
}

// Asks the service for its status; the state stays 0 (no state) when the request did
// not fill it in.
bool Interrogate(const ScopedServiceHandle& service, platform::SERVICE_STATUS* status) {
  *status = platform::SERVICE_STATUS{};
  return platform::ControlService(service.get(), platform::SERVICE_CONTROL_INTERROGATE, status);
}

// Waits for a start or stop to take effect: asks at once, and while reached(answered,
// status) does not hold asks again every kPollIntervalMs, until kPollTimeoutMs have
// been waited. A driver that is up or down at the first question costs no wait.
template <typename Reached>
bool PollService(const CDriverService::Sleeper& sleeper, const ScopedServiceHandle& service, Reached reached) {
  platform::SERVICE_STATUS status;
  for (uint32_t waited = 0;; waited += CDriverService::kPollIntervalMs) {
    const bool answered = Interrogate(service, &status);
    if (reached(answered, status)) return true;
    if (waited >= CDriverService::kPollTimeoutMs) return false;
    sleeper(CDriverService::kPollIntervalMs);
  }
}

}  // namespace

CDriverService::CDriverService() : sleeper([](uint32_t milliseconds) { platform::Sleep(milliseconds); }) {}

CDriverService::~CDriverService() { CloseDevice(); }

bool CDriverService::OpenDevice(const std::string& devicePath) {
  // A handle from an earlier bring-up would otherwise be overwritten and leak.
  CloseDevice();
  deviceHandle = platform::OpenDevice(devicePath);
  deviceRefused = deviceHandle == platform::INVALID_HANDLE_VALUE && platform::GetLastError() == platform::ERROR_ACCESS_DENIED;
  return deviceHandle != platform::INVALID_HANDLE_VALUE;
}

void CDriverService::CloseDevice() {
  if (deviceHandle != platform::INVALID_HANDLE_VALUE) {
    platform::CloseHandle(deviceHandle);
    deviceHandle = platform::INVALID_HANDLE_VALUE;
  }
}

bool CDriverService::ServiceExists(const std::string& name) {
  const OpenedService opened(name);
  if (!opened.service) return false;
  platform::SERVICE_STATUS status;
  Interrogate(opened.service, &status);
  return true;
}

bool CDriverService::InstallService(const std::string& driverFile, const std::string& name) {
  platform::ReadOnlyFile probe;
  if (!probe.Open(driverFile, nullptr)) {
    lastError = "Cannot find the driver file";
    return false;
  }
  probe.Close();

  ScopedServiceHandle manager(OpenManager());
  if (!manager) {
    lastError = "OpenSCManager() failed.";
    return false;
  }
  ScopedServiceHandle service(platform::CreateServiceA(
      manager.get(), name.c_str(), name.c_str(), platform::SERVICE_ALL_ACCESS, platform::SERVICE_KERNEL_DRIVER,
      platform::SERVICE_DEMAND_START, platform::SERVICE_ERROR_NORMAL, driverFile.c_str(), nullptr, nullptr,
      nullptr, nullptr, nullptr));
  if (!service) {
    lastError = "CreateService Failed.";
    return false;
  }
  return true;
}

bool CDriverService::StartDriverService(const std::string& name) {
  const OpenedService opened(name);
  if (!OpenedFor(opened, "Open Service Failed", &lastError)) return false;
  const ScopedServiceHandle& service = opened.service;
  platform::SERVICE_STATUS status;
  Interrogate(service, &status);
  if (status.dwCurrentState == platform::SERVICE_RUNNING) return true;

  if (!platform::StartServiceA(service.get(), 0, nullptr)) {
    lastError = "Could not StartService.";
    return false;
  }
  const bool running = PollService(sleeper, service, [](bool answered, const platform::SERVICE_STATUS& now) {
    return answered && now.dwCurrentState == platform::SERVICE_RUNNING;
  });
  if (running) return true;
  lastError = "Could not StartService and time out.";
  return false;
}

bool CDriverService::StopDriverService(const std::string& name) {
  const OpenedService opened(name);
  if (!OpenedFor(opened, "Could not open Service", &lastError)) return false;
  const ScopedServiceHandle& service = opened.service;
  platform::SERVICE_STATUS status;
  uint32_t queryError = 0;
  if (!Interrogate(service, &status)) queryError = platform::GetLastError();
  if (status.dwCurrentState == platform::SERVICE_STOPPED || queryError == platform::ERROR_SERVICE_NOT_ACTIVE)
    return true;

  if (!platform::ControlService(service.get(), platform::SERVICE_CONTROL_STOP, &status)) {
    lastError = "Could not stop Service";
    return false;
  }
  // A service that no longer answers has stopped as well.
  const bool stopped = PollService(sleeper, service, [](bool answered, const platform::SERVICE_STATUS& now) {
    return !answered || now.dwCurrentState == platform::SERVICE_STOPPED;
  });
  if (stopped) return true;
  lastError = "Could not stop service.";
  return false;
}

bool CDriverService::RemoveService(const std::string& name) {
  const OpenedService opened(name);
  if (!OpenedFor(opened, "Could not open Service", &lastError)) return false;
  const ScopedServiceHandle& service = opened.service;
  platform::DeleteService(service.get());
  return true;
}

bool CDriverService::BringUpDriver(const std::string& devicePath, const std::string& name,
                                   const std::string& driverFile) {
  if (!platform::flash_service::SocketFor(devicePath).empty()) return OpenDevice(devicePath);
  if (ServiceExists(name)) {
    // A leftover of an earlier run is registered afresh, unless it refuses to stop:
    // then it stays as it is and the open and start below still get their chance.
    if (StopDriverService(name)) {
      RemoveService(name);
      InstallService(driverFile, name);
    }
  } else {
    InstallService(driverFile, name);
  }
  if (OpenDevice(devicePath)) return true;
  if (StartDriverService(name)) return OpenDevice(devicePath);
  if (!InstallService(driverFile, name)) return false;
  if (!StartDriverService(name)) return false;
  return OpenDevice(devicePath);
}

bool CDriverService::TearDownDriver(const std::string& /*devicePath*/, const std::string& name,
                                    const std::string& /*driverFile*/) {
  if (ServiceExists(name) && StopDriverService(name)) RemoveService(name);
  return true;
}

}  // namespace zentrel
