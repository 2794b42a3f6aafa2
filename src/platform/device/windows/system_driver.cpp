#include "platform/device/system_driver.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/machine/machine_config.h"

namespace zentrel::platform::system_driver {
namespace {
constexpr Handle kNoDevice = INVALID_HANDLE_VALUE;
}  // namespace
}  // namespace zentrel::platform::system_driver

// After our headers: the system's macros of the same names would otherwise rename
// their constants.
#include <windows.h>
// The system names its ANSI/wide pair so; the call defined here is ours.
#undef QueryServiceConfig

namespace zentrel::platform::system_driver {
namespace {

// Keys far above the emulated tables' own numbers.
constexpr uintptr_t kFirstKey = uintptr_t{1} << 62;

// The system's handles behind this unit's keys, one table per kind.
template <typename SystemHandle>
class HandleTable {
 public:
  uintptr_t Add(SystemHandle handle) {
    std::lock_guard lock(mutex_);
    const uintptr_t key = next_;
    next_ += 8;
    handles_[key] = handle;
    return key;
  }
  bool Find(uintptr_t key, SystemHandle* handle) {
    std::lock_guard lock(mutex_);
    const auto found = handles_.find(key);
    if (found == handles_.end()) return false;
    *handle = found->second;
    return true;
  }
  bool Remove(uintptr_t key, SystemHandle* handle) {
    std::lock_guard lock(mutex_);
    const auto found = handles_.find(key);
    if (found == handles_.end()) return false;
    *handle = found->second;
    handles_.erase(found);
    return true;
  }
  size_t Count() {
    std::lock_guard lock(mutex_);
    return handles_.size();
  }

 private:
  std::mutex mutex_;
  std::map<uintptr_t, SystemHandle> handles_;
  uintptr_t next_ = kFirstKey;
};

HandleTable<::SC_HANDLE>& ServiceHandles() {
  static HandleTable<::SC_HANDLE> table;
  return table;
}

HandleTable<HANDLE>& DeviceHandles() {
  static HandleTable<HANDLE> table;
  return table;
}

// The system's last error becomes the layer's, which the callers read.
template <typename Result>
Result Failed(Result result) {
  platform::SetLastError(::GetLastError());
  return result;
}

template <typename Result>
Result InvalidHandle(Result result) {
  platform::SetLastError(ERROR_INVALID_HANDLE);
  return result;
}

::SC_HANDLE SystemServiceHandle(SC_HANDLE handle) {
  ::SC_HANDLE system = nullptr;
  ServiceHandles().Find(reinterpret_cast<uintptr_t>(handle), &system);
  return system;
}

SC_HANDLE Keep(::SC_HANDLE system) {
  if (!system) return Failed<SC_HANDLE>(nullptr);
  return reinterpret_cast<SC_HANDLE>(ServiceHandles().Add(system));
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

}  // namespace

bool InUse() { return !EmulatedMachineNamed(); }

bool Owns(SC_HANDLE handle) { return SystemServiceHandle(handle) != nullptr; }

bool Owns(Handle handle) {
  HANDLE system = nullptr;
  return DeviceHandles().Find(static_cast<uintptr_t>(handle), &system);
}

SC_HANDLE OpenSCManagerA(const char* machineName, const char* databaseName, uint32_t desiredAccess) {
  return Keep(::OpenSCManagerA(machineName, databaseName, desiredAccess));
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, uint32_t desiredAccess) {
  ::SC_HANDLE system = SystemServiceHandle(manager);
  if (!system) return InvalidHandle<SC_HANDLE>(nullptr);
  return Keep(::OpenServiceA(system, serviceName, desiredAccess));
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* serviceName, const char* displayName,
                         uint32_t desiredAccess, uint32_t serviceType, uint32_t startType, uint32_t errorControl,
                         const char* binaryPathName, const char* loadOrderGroup, uint32_t* tagId,
                         const char* dependencies, const char* serviceStartName, const char* password) {
  ::SC_HANDLE system = SystemServiceHandle(manager);
  if (!system) return InvalidHandle<SC_HANDLE>(nullptr);
  DWORD tag = 0;
  const SC_HANDLE service =
      Keep(::CreateServiceA(system, serviceName, displayName, desiredAccess, serviceType, startType, errorControl,
                            binaryPathName, loadOrderGroup, tagId ? &tag : nullptr, dependencies, serviceStartName,
                            password));
  if (service && tagId) *tagId = tag;
  return service;
}

bool StartServiceA(SC_HANDLE service, uint32_t numArgs, const char** args) {
  ::SC_HANDLE system = SystemServiceHandle(service);
  if (!system) return InvalidHandle(false);
  return ::StartServiceA(system, numArgs, args) || Failed(false);
}

bool ControlService(SC_HANDLE service, uint32_t control, SERVICE_STATUS* status) {
  ::SC_HANDLE system = SystemServiceHandle(service);
  if (!system) return InvalidHandle(false);
  ::SERVICE_STATUS now{};
  const bool ok = ::ControlService(system, control, &now);
  // The system fills the status on some failures too; the callers read it then.
  if (status) CopyStatus(now, status);
  return ok || Failed(false);
}

bool QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  ::SC_HANDLE system = SystemServiceHandle(service);
  if (!system) return InvalidHandle(false);
  ::SERVICE_STATUS now{};
  if (!::QueryServiceStatus(system, &now)) return Failed(false);
  if (status) CopyStatus(now, status);
  return true;
}

bool QueryServiceConfig(SC_HANDLE service, ServiceConfig* config) {
  ::SC_HANDLE system = SystemServiceHandle(service);
  if (!system) return InvalidHandle(false);
  DWORD needed = 0;
  ::QueryServiceConfigA(system, nullptr, 0, &needed);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return Failed(false);
  // QUERY_SERVICE_CONFIGA holds pointers: the buffer is aligned for them.
  std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  auto* answer = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
  if (!::QueryServiceConfigA(system, answer, static_cast<DWORD>(buffer.size() * sizeof(uint64_t)), &needed)) {
    return Failed(false);
  }
  config->name.clear();  // the system's answer does not repeat the name
  config->displayName = answer->lpDisplayName ? answer->lpDisplayName : "";
  config->serviceType = answer->dwServiceType;
  config->startType = answer->dwStartType;
  config->errorControl = answer->dwErrorControl;
  config->binaryPathName = answer->lpBinaryPathName ? answer->lpBinaryPathName : "";
  return true;
}

bool DeleteService(SC_HANDLE service) {
  ::SC_HANDLE system = SystemServiceHandle(service);
  if (!system) return InvalidHandle(false);
  return ::DeleteService(system) || Failed(false);
}

bool CloseServiceHandle(SC_HANDLE handle) {
  ::SC_HANDLE system = nullptr;
  if (!ServiceHandles().Remove(reinterpret_cast<uintptr_t>(handle), &system)) return InvalidHandle(false);
  return ::CloseServiceHandle(system) || Failed(false);
}

uint32_t OpenServiceHandleCount() { return static_cast<uint32_t>(ServiceHandles().Count()); }

Handle OpenDevice(const std::string& path) {
  HANDLE device = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device == INVALID_HANDLE_VALUE) return Failed(kNoDevice);
  return static_cast<Handle>(DeviceHandles().Add(device));
}

bool CloseHandle(Handle handle) {
  HANDLE device = nullptr;
  if (!DeviceHandles().Remove(static_cast<uintptr_t>(handle), &device)) return InvalidHandle(false);
  return ::CloseHandle(device) || Failed(false);
}

bool DeviceIoControl(Handle handle, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* bytesReturned) {
  HANDLE device = nullptr;
  if (!DeviceHandles().Find(static_cast<uintptr_t>(handle), &device)) return InvalidHandle(false);
  DWORD returned = 0;
  const bool ok = ::DeviceIoControl(device, code, const_cast<void*>(in), inSize, out, outSize, &returned, nullptr);
  if (bytesReturned) *bytesReturned = returned;
  return ok || Failed(false);
}

}  // namespace zentrel::platform::system_driver
