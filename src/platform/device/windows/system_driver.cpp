// The system's service control manager, for the kernel driver flash.sys. The driver
// has no firmware access of its own: it emulates the machine that its service's
// Parameters\MachineFolder names, which each start writes (or clears) first.
#include "platform/device/system_driver.h"

#include <string>
#include <vector>

#include "platform/machine/machine_config.h"

// After our headers: the system's macros of the same names would otherwise rename
// their constants.
#include <windows.h>
// The system names its ANSI/wide pair so; the call defined here is ours.
#undef QueryServiceConfig

#include "platform/device/windows/system_handles.h"

namespace zentrel::platform::system_driver {
namespace {

// A manager or service handle with the service's name, which a start needs for its
// parameters.
struct ServiceEntry {
  ::SC_HANDLE system = nullptr;
  std::string name;
};

HandleTable<ServiceEntry>& ServiceHandles() {
  static HandleTable<ServiceEntry> table(0);
  return table;
}

bool FindService(SC_HANDLE handle, ServiceEntry* entry) {
  return ServiceHandles().Find(reinterpret_cast<uintptr_t>(handle), entry) && entry->system != nullptr;
}

SC_HANDLE Keep(::SC_HANDLE system, const std::string& name) {
  if (!system) return Failed<SC_HANDLE>(nullptr);
  return reinterpret_cast<SC_HANDLE>(ServiceHandles().Add(ServiceEntry{system, name}));
}

void CopyStatus(const ::SERVICE_STATUS& from, SERVICE_STATUS* to) {
  to->dwServiceType = from.dwServiceType;
  to->dwCurrentState = from.dwCurrentState;
  to->dwControlsAccepted = from.dwControlsAccepted;
  to->dwWin32ExitCode = from.dwWin32ExitCode;
  to->dwServiceSpecificExitCode = from.dwServiceSpecificExitCode;
  to->dwCheckPoint = from.dwCheckPoint;
  to->dwWaitHint = from.dwWaitHint;
}

// A whole path in the system's own spelling: the service manager refuses a relative
// image path, and the driver opens its folder from another process's directory.
std::string FullPath(const std::string& path) {
  const DWORD needed = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::string full(needed, '\0');
  const DWORD length = ::GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  for (char& c : full) {
    if (c == '/') c = '\\';
  }
  // A folder is named without its last separator, unless it is a drive's root.
  while (full.size() > 3 && full.back() == '\\') full.pop_back();
  return full;
}

// Writes the machine the run names into the service's parameters, or removes a value an
// earlier run left, so that the driver never emulates a machine this run did not name.
bool NameTheMachine(const std::string& serviceName) {
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + serviceName + "\\Parameters";
  if (!EmulatedMachineNamed()) {
    const LSTATUS removed = ::RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), "MachineFolder");
    return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND || FailedWith(removed, false);
  }
  HKEY parameters = nullptr;
  LSTATUS status = ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                     &parameters, nullptr);
  if (status != ERROR_SUCCESS) return FailedWith(status, false);
  // The system keeps the value in UTF-16, as the driver reads it.
  const std::string folder = FullPath(CurrentMachineFolder());
  status = ::RegSetValueExA(parameters, "MachineFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                            static_cast<DWORD>(folder.size() + 1));
  ::RegCloseKey(parameters);
  return status == ERROR_SUCCESS || FailedWith(status, false);
}

}  // namespace

// The driver is always the system's kernel driver here.
bool InUse() { return true; }

bool Owns(SC_HANDLE handle) {
  ServiceEntry entry;
  return FindService(handle, &entry);
}

SC_HANDLE OpenSCManagerA(const char* machineName, const char* databaseName, uint32_t desiredAccess) {
  return Keep(::OpenSCManagerA(machineName, databaseName, desiredAccess), {});
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, uint32_t desiredAccess) {
  ServiceEntry entry;
  if (!FindService(manager, &entry)) return FailedWith<SC_HANDLE>(ERROR_INVALID_HANDLE, nullptr);
  return Keep(::OpenServiceA(entry.system, serviceName, desiredAccess), serviceName ? serviceName : "");
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* serviceName, const char* displayName,
                         uint32_t desiredAccess, uint32_t serviceType, uint32_t startType, uint32_t errorControl,
                         const char* binaryPathName, const char* loadOrderGroup, uint32_t* tagId,
                         const char* dependencies, const char* serviceStartName, const char* password) {
  ServiceEntry entry;
  if (!FindService(manager, &entry)) return FailedWith<SC_HANDLE>(ERROR_INVALID_HANDLE, nullptr);
  if (!binaryPathName) return FailedWith<SC_HANDLE>(ERROR_INVALID_PARAMETER, nullptr);
  const std::string image = FullPath(binaryPathName);
  DWORD tag = 0;
  const SC_HANDLE service =
      Keep(::CreateServiceA(entry.system, serviceName, displayName, desiredAccess, serviceType, startType,
                            errorControl, image.c_str(), loadOrderGroup, tagId ? &tag : nullptr, dependencies,
                            serviceStartName, password),
           serviceName ? serviceName : "");
  if (service && tagId) *tagId = tag;
  return service;
}

bool StartServiceA(SC_HANDLE service, uint32_t numArgs, const char** args) {
  ServiceEntry entry;
  if (!FindService(service, &entry)) return FailedWith(ERROR_INVALID_HANDLE, false);
  if (!NameTheMachine(entry.name)) return false;
  return ::StartServiceA(entry.system, numArgs, args) || Failed(false);
}

bool ControlService(SC_HANDLE service, uint32_t control, SERVICE_STATUS* status) {
  ServiceEntry entry;
  if (!FindService(service, &entry)) return FailedWith(ERROR_INVALID_HANDLE, false);
  ::SERVICE_STATUS now{};
  const bool ok = ::ControlService(entry.system, control, &now);
  // The system fills the status on some failures too; the callers read it then.
  if (status) CopyStatus(now, status);
  return ok || Failed(false);
}

bool QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  ServiceEntry entry;
  if (!FindService(service, &entry)) return FailedWith(ERROR_INVALID_HANDLE, false);
  ::SERVICE_STATUS now{};
  if (!::QueryServiceStatus(entry.system, &now)) return Failed(false);
  if (status) CopyStatus(now, status);
  return true;
}

bool QueryServiceConfig(SC_HANDLE service, ServiceConfig* config) {
  ServiceEntry entry;
  if (!FindService(service, &entry)) return FailedWith(ERROR_INVALID_HANDLE, false);
  DWORD needed = 0;
  ::QueryServiceConfigA(entry.system, nullptr, 0, &needed);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return Failed(false);
  // QUERY_SERVICE_CONFIGA holds pointers: the buffer is aligned for them.
  std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  auto* answer = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
  if (!::QueryServiceConfigA(entry.system, answer, static_cast<DWORD>(buffer.size() * sizeof(uint64_t)), &needed)) {
    return Failed(false);
  }
  config->name = entry.name;
  config->displayName = answer->lpDisplayName ? answer->lpDisplayName : "";
  config->serviceType = answer->dwServiceType;
  config->startType = answer->dwStartType;
  config->errorControl = answer->dwErrorControl;
  config->binaryPathName = answer->lpBinaryPathName ? answer->lpBinaryPathName : "";
  return true;
}

bool DeleteService(SC_HANDLE service) {
  ServiceEntry entry;
  if (!FindService(service, &entry)) return FailedWith(ERROR_INVALID_HANDLE, false);
  return ::DeleteService(entry.system) || Failed(false);
}

bool CloseServiceHandle(SC_HANDLE handle) {
  ServiceEntry entry;
  if (!ServiceHandles().Remove(reinterpret_cast<uintptr_t>(handle), &entry)) {
    return FailedWith(ERROR_INVALID_HANDLE, false);
  }
  return ::CloseServiceHandle(entry.system) || Failed(false);
}

uint32_t OpenServiceHandleCount() { return static_cast<uint32_t>(ServiceHandles().Count()); }

}  // namespace zentrel::platform::system_driver
