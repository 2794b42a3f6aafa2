#include "platform/device/service_manager.h"

#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "platform/files/case_insensitive_path.h"
#include "platform/device/device_table.h"
#include "platform/device/service_database.h"
#include "platform/device/service_faults.h"
#include "platform/device/service_process_state.h"
#include "platform/device/system_driver.h"
#include "platform/files/system_root.h"
#include "platform/host/user.h"

namespace zentrel::platform {

// Never dereferenced: a handle is only a key of the handle table
// (service_process_state.h), so a stale or forged handle is refused, not followed.
struct ScHandleObject {};

namespace {

// Text that goes into a record line: no control characters, so a name or a path can
// never break the record file apart.
bool IsRecordText(const char* text, size_t maxLength) {
  if (!text || !*text) return false;
  size_t length = 0;
  for (const char* p = text; *p; ++p, ++length) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || length >= maxLength) return false;
  }
  return true;
}

bool IsServiceName(const char* name) {
  if (!IsRecordText(name, 256)) return false;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') return false;
  return true;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<ServiceRecord>::iterator FindRecord(std::vector<ServiceRecord>& records, const std::string& name) {
  for (auto it = records.begin(); it != records.end(); ++it)
    if (SameServiceName(it->name, name)) return it;
  return records.end();
}

void FillStatus(const ServiceRecord& record, bool stopFails, SERVICE_STATUS* status) {
  *status = SERVICE_STATUS{};
  status->dwServiceType = record.type;
  status->dwCurrentState = record.state;
  if (record.state == SERVICE_RUNNING && !stopFails) status->dwControlsAccepted = SERVICE_ACCEPT_STOP;
}

// Runs `action` on the record behind a service handle, under the database lock, after
// checking the handle and its access right. `action` returns whether it changed the
// record and reports its result and error through the pointers.
template <typename Action>
bool OnService(SC_HANDLE handle, uint32_t right, Action action) {
  std::lock_guard lock(ServiceProcessMutex());
  ServiceHandleEntry* entry = FindServiceHandle(handle, ServiceHandleKind::Service);
  if (!entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if ((entry->access & right) != right) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const std::string root = entry->root;
  const std::string name = entry->name;
  const std::string key = ServiceKey(root, name);
  bool result = false;
  uint32_t error = ERROR_GEN_FAILURE;
  uint32_t databaseError = 0;
  const bool stored = UpdateServiceDatabase(
      root,
      [&](std::vector<ServiceRecord>& records) {
        auto record = FindRecord(records, name);
        if (record == records.end()) {
          error = ERROR_SERVICE_DOES_NOT_EXIST;
          return false;
        }
        const bool settled = Settle(*record, key);
        const bool changed = action(*record, key, &result, &error);
        return settled || changed;
      },
      &databaseError);
  if (!stored) {
    SetLastError(databaseError);
    return false;
  }
  if (!result) SetLastError(error);
  return result;
}

bool Succeed(bool* result) {
  *result = true;
  return false;
}

}  // namespace

SC_HANDLE OpenSCManagerA(const char* machineName, const char* databaseName, uint32_t desiredAccess) {
  if (system_driver::InUse()) return system_driver::OpenSCManagerA(machineName, databaseName, desiredAccess);
  if (machineName && *machineName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (databaseName && !SameServiceName(databaseName, "ServicesActive")) {
    SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
    return nullptr;
  }
  std::lock_guard lock(ServiceProcessMutex());
  return AddServiceHandle(ServiceHandleEntry{ServiceHandleKind::Manager, desiredAccess, SystemRoot(), {}});
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, uint32_t desiredAccess) {
  if (system_driver::Owns(manager)) return system_driver::OpenServiceA(manager, serviceName, desiredAccess);
  std::lock_guard lock(ServiceProcessMutex());
  ServiceHandleEntry* managerEntry = FindServiceHandle(manager, ServiceHandleKind::Manager);
  if (!managerEntry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!IsServiceName(serviceName)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  const std::string root = managerEntry->root;
  std::string registeredName;
  uint32_t error = 0;
  const bool read = UpdateServiceDatabase(
      root,
      [&](std::vector<ServiceRecord>& records) {
        auto record = FindRecord(records, serviceName);
        if (record == records.end()) return false;
        const bool settled = Settle(*record, ServiceKey(root, record->name));
        if (ReadyToErase(*record, root)) {
          records.erase(record);
          return true;
        }
        registeredName = record->name;
        return settled;
      },
      &error);
  if (!read) {
    SetLastError(error);
    return nullptr;
  }
  if (registeredName.empty()) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  return AddServiceHandle(ServiceHandleEntry{ServiceHandleKind::Service, desiredAccess, root, registeredName});
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* serviceName, const char* displayName,
                         uint32_t desiredAccess, uint32_t serviceType, uint32_t startType,
                         uint32_t errorControl, const char* binaryPathName, const char* loadOrderGroup,
                         uint32_t* tagId, const char* dependencies, const char* serviceStartName,
                         const char* password) {
  if (system_driver::Owns(manager)) {
    return system_driver::CreateServiceA(manager, serviceName, displayName, desiredAccess, serviceType, startType,
                                         errorControl, binaryPathName, loadOrderGroup, tagId, dependencies,
                                         serviceStartName, password);
  }
  std::lock_guard lock(ServiceProcessMutex());
  ServiceHandleEntry* managerEntry = FindServiceHandle(manager, ServiceHandleKind::Manager);
  if (!managerEntry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!(managerEntry->access & SC_MANAGER_CREATE_SERVICE) || !IsAdministrator()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (!IsServiceName(serviceName) || (displayName && *displayName && !IsRecordText(displayName, 256))) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  // Only kernel drivers can be run here: a service of another kind could never start.
  if (serviceType != SERVICE_KERNEL_DRIVER || startType > SERVICE_DISABLED || errorControl > SERVICE_ERROR_CRITICAL ||
      !IsRecordText(binaryPathName, 4096)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string root = managerEntry->root;
  ServiceRecord created;
  created.name = serviceName;
  created.displayName = (displayName && *displayName) ? displayName : serviceName;
  created.type = serviceType;
  created.startType = startType;
  created.errorControl = errorControl;
  // The binary is found as Windows finds it, whatever the case of its name; the record
  // keeps the name the loader will find.
  const ResolvedPath binary = ResolvePathIgnoringCase(binaryPathName);
  created.binaryPath = binary.lookup == PathLookup::Found ? binary.path : std::string(binaryPathName);
  created.state = SERVICE_STOPPED;

  uint32_t refusal = 0;
  uint32_t error = 0;
  const bool stored = UpdateServiceDatabase(
      root,
      [&](std::vector<ServiceRecord>& records) {
        bool changed = false;
        auto existing = FindRecord(records, serviceName);
        if (existing != records.end()) {
          changed = Settle(*existing, ServiceKey(root, existing->name));
          if (ReadyToErase(*existing, root)) {
            records.erase(existing);
            changed = true;
          } else {
            refusal = existing->markedForDelete ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS;
            return changed;
          }
        }
        records.push_back(created);
        return true;
      },
      &error);
  if (!stored || refusal) {
    SetLastError(stored ? refusal : error);
    return nullptr;
  }
  if (tagId) *tagId = 0;
  return AddServiceHandle(ServiceHandleEntry{ServiceHandleKind::Service, desiredAccess, root, created.name});
}

bool StartServiceA(SC_HANDLE service, uint32_t numArgs, const char** args) {
  if (system_driver::Owns(service)) return system_driver::StartServiceA(service, numArgs, args);
  return OnService(service, SERVICE_START, [](ServiceRecord& record, const std::string& key, bool* result,
                                              uint32_t* error) {
    if (!IsAdministrator()) {
      *error = ERROR_ACCESS_DENIED;
      return false;
    }
    if (record.markedForDelete) {
      *error = ERROR_SERVICE_MARKED_FOR_DELETE;
      return false;
    }
    if (record.startType == SERVICE_DISABLED) {
      *error = ERROR_SERVICE_DISABLED;
      return false;
    }
    if (record.state != SERVICE_STOPPED) {
      *error = ERROR_SERVICE_ALREADY_RUNNING;
      return false;
    }
    if (!FileExists(record.binaryPath)) {
      *error = ERROR_FILE_NOT_FOUND;
      return false;
    }
    const ServiceFaults faults = ReadServiceFaults(record.binaryPath);
    if (faults.startDelayMs == 0) {
      if (!LoadDriverHere(record, key)) {
        *error = ERROR_GEN_FAILURE;
        return true;
      }
      *result = true;
      return true;
    }
    BeginPendingStart(record, key, faults.startDelayMs);
    *result = true;
    return true;
  });
}

bool ControlService(SC_HANDLE service, uint32_t control, SERVICE_STATUS* status) {
  if (system_driver::Owns(service)) return system_driver::ControlService(service, control, status);
  if (!status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const uint32_t right = control == SERVICE_CONTROL_STOP          ? SERVICE_STOP
                         : control == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                                                                  : 0;
  return OnService(service, right, [&](ServiceRecord& record, const std::string& key, bool* result,
                                       uint32_t* error) {
    if (control == SERVICE_CONTROL_STOP && !IsAdministrator()) {
      *error = ERROR_ACCESS_DENIED;
      return false;
    }
    const ServiceFaults faults = ReadServiceFaults(record.binaryPath);
    FillStatus(record, faults.stopFails, status);
    if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_INTERROGATE) {
      *error = ERROR_INVALID_SERVICE_CONTROL;
      return false;
    }
    if (record.state == SERVICE_STOPPED) {
      *error = ERROR_SERVICE_NOT_ACTIVE;
      return false;
    }
    if (record.state == SERVICE_START_PENDING) {
      *error = ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
      return false;
    }
    if (control == SERVICE_CONTROL_INTERROGATE) return Succeed(result);
    if (faults.stopFails) {
      *error = ERROR_INVALID_SERVICE_CONTROL;
      return false;
    }
    // A driver loaded by a process that has ended is not here to unload: only the
    // record remembers it.
    UnloadDriverHere(key);
    MarkStopped(record);
    FillStatus(record, faults.stopFails, status);
    *result = true;
    return true;
  });
}

bool QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  if (system_driver::Owns(service)) return system_driver::QueryServiceStatus(service, status);
  if (!status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return OnService(service, SERVICE_QUERY_STATUS,
                   [&](ServiceRecord& record, const std::string&, bool* result, uint32_t*) {
                     FillStatus(record, ReadServiceFaults(record.binaryPath).stopFails, status);
                     return Succeed(result);
                   });
}

bool QueryServiceConfig(SC_HANDLE service, ServiceConfig* config) {
  if (system_driver::Owns(service)) return system_driver::QueryServiceConfig(service, config);
  if (!config) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return OnService(service, SERVICE_QUERY_CONFIG,
                   [&](ServiceRecord& record, const std::string&, bool* result, uint32_t*) {
                     *config = ServiceConfig{record.name,         record.displayName, record.type,
                                             record.startType,    record.errorControl, record.binaryPath};
                     return Succeed(result);
                   });
}

bool DeleteService(SC_HANDLE service) {
  if (system_driver::Owns(service)) return system_driver::DeleteService(service);
  return OnService(service, SERVICE_DELETE,
                   [](ServiceRecord& record, const std::string&, bool* result, uint32_t* error) {
                     if (!IsAdministrator()) {
                       *error = ERROR_ACCESS_DENIED;
                       return false;
                     }
                     if (record.markedForDelete) {
                       *error = ERROR_SERVICE_MARKED_FOR_DELETE;
                       return false;
                     }
                     record.markedForDelete = true;
                     *result = true;
                     return true;
                   });
}

bool CloseServiceHandle(SC_HANDLE handle) {
  if (system_driver::Owns(handle)) return system_driver::CloseServiceHandle(handle);
  std::lock_guard lock(ServiceProcessMutex());
  ServiceHandleEntry entry;
  if (!RemoveServiceHandle(handle, &entry)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (entry.kind != ServiceHandleKind::Service || HasServiceHandles(entry.root, entry.name)) return true;
  // The last handle of this process to a service marked for deletion lets it go. The
  // handle is closed whatever the database answers.
  uint32_t ignored = 0;
  UpdateServiceDatabase(
      entry.root,
      [&](std::vector<ServiceRecord>& records) {
        auto record = FindRecord(records, entry.name);
        if (record == records.end() || !record->markedForDelete) return false;
        const bool settled = Settle(*record, ServiceKey(entry.root, record->name));
        if (!ReadyToErase(*record, entry.root)) return settled;
        records.erase(record);
        return true;
      },
      &ignored);
  return true;
}

uint32_t OpenServiceHandleCount() {
  std::lock_guard lock(ServiceProcessMutex());
  return ServiceHandleCount() + system_driver::OpenServiceHandleCount();
}

void ResetServiceManagerForTesting() {
  std::lock_guard lock(ServiceProcessMutex());
  ForgetServiceProcessState();
}

}  // namespace zentrel::platform
