// The service control manager: our counterpart of the Windows one, for kernel-driver
// services. Service records live in the system root (service_database.h) and outlive
// the process; starting a service loads its driver module into this process (its entry
// creates the driver's devices), stopping unloads it. Calls report failures through
// the thread's last error (GetLastError of device_table.h) with Windows error numbers.
// This is the Linux build's; on Windows the same calls go to the system's own service
// manager (windows/service_manager.cpp, system_driver.h) and no record or module is here.
//
// What a record means to this process:
// - RUNNING with the driver loaded here: a stop unloads it.
// - RUNNING but not loaded here (its loader ended, even by SIGKILL): the service still
//   exists and reports RUNNING, as a driver outlives a crashed client on Windows; a
//   stop succeeds with nothing to unload and the record becomes STOPPED.
// - START_PENDING: a start delayed by the emulated machine (machine.ini, FAULTS,
//   SERVICE_START_MS); the module is loaded and the state becomes RUNNING at the first
//   status request once the delay has passed. A pending start whose process is gone
//   can never finish and reads as STOPPED.
// Creating, starting, stopping and deleting need an administrator (ERROR_ACCESS_DENIED);
// opening and asking the status do not.
#pragma once

#include <cstdint>
#include <string>

#include "platform/device/device_table.h"

namespace zentrel::platform {

struct ScHandleObject;
// Null on failure, like the Windows handle.
using SC_HANDLE = ScHandleObject*;

// Access rights.
constexpr uint32_t SC_MANAGER_CONNECT = 0x0001;
constexpr uint32_t SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr uint32_t SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr uint32_t SERVICE_QUERY_CONFIG = 0x0001;
constexpr uint32_t SERVICE_QUERY_STATUS = 0x0004;
constexpr uint32_t SERVICE_START = 0x0010;
constexpr uint32_t SERVICE_STOP = 0x0020;
constexpr uint32_t SERVICE_INTERROGATE = 0x0080;
constexpr uint32_t SERVICE_DELETE = 0x10000;  // the standard DELETE right
constexpr uint32_t SERVICE_ALL_ACCESS = 0xF01FF;

// Service type, start type, error control.
constexpr uint32_t SERVICE_KERNEL_DRIVER = 1;
constexpr uint32_t SERVICE_BOOT_START = 0;
constexpr uint32_t SERVICE_DEMAND_START = 3;
constexpr uint32_t SERVICE_DISABLED = 4;
constexpr uint32_t SERVICE_ERROR_IGNORE = 0;
constexpr uint32_t SERVICE_ERROR_NORMAL = 1;
constexpr uint32_t SERVICE_ERROR_CRITICAL = 3;

// Controls, states, accepted controls.
constexpr uint32_t SERVICE_CONTROL_STOP = 1;
constexpr uint32_t SERVICE_CONTROL_INTERROGATE = 4;
constexpr uint32_t SERVICE_STOPPED = 1;
constexpr uint32_t SERVICE_START_PENDING = 2;
constexpr uint32_t SERVICE_STOP_PENDING = 3;
constexpr uint32_t SERVICE_RUNNING = 4;
constexpr uint32_t SERVICE_ACCEPT_STOP = 1;

// Error numbers of the service calls (the general ones are in device_table.h).
constexpr uint32_t ERROR_INVALID_NAME = 123;
constexpr uint32_t ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr uint32_t ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr uint32_t ERROR_SERVICE_DISABLED = 1058;
constexpr uint32_t ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr uint32_t ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr uint32_t ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr uint32_t ERROR_DATABASE_DOES_NOT_EXIST = 1065;
constexpr uint32_t ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr uint32_t ERROR_SERVICE_EXISTS = 1073;

struct SERVICE_STATUS {
  uint32_t dwServiceType;
  uint32_t dwCurrentState;
  uint32_t dwControlsAccepted;
  uint32_t dwWin32ExitCode;
  uint32_t dwServiceSpecificExitCode;
  uint32_t dwCheckPoint;
  uint32_t dwWaitHint;
};

// machineName: null or empty for this machine; databaseName: null or "ServicesActive".
SC_HANDLE OpenSCManagerA(const char* machineName, const char* databaseName, uint32_t desiredAccess);
SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, uint32_t desiredAccess);
// Registers a kernel-driver service and returns a handle to it. The binary is not
// looked at until the service is started. Load-order group, tag, dependencies, account
// and password have no meaning here and are ignored; a tag asked for is 0. A null or
// empty display name is the service name.
SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* serviceName, const char* displayName,
                         uint32_t desiredAccess, uint32_t serviceType, uint32_t startType,
                         uint32_t errorControl, const char* binaryPathName, const char* loadOrderGroup,
                         uint32_t* tagId, const char* dependencies, const char* serviceStartName,
                         const char* password);
// A driver takes no arguments: numArgs must be 0.
bool StartServiceA(SC_HANDLE service, uint32_t numArgs, const char** args);
// SERVICE_CONTROL_INTERROGATE or SERVICE_CONTROL_STOP. `status` is filled on success and
// on ERROR_SERVICE_NOT_ACTIVE, ERROR_SERVICE_CANNOT_ACCEPT_CTRL and
// ERROR_INVALID_SERVICE_CONTROL, as on Windows.
bool ControlService(SC_HANDLE service, uint32_t control, SERVICE_STATUS* status);
bool QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// Marks the service for deletion; its record goes once it is stopped and the last
// handle of this process to it is closed.
bool DeleteService(SC_HANDLE service);
bool CloseServiceHandle(SC_HANDLE handle);

// The registered configuration of a service (the fields of QUERY_SERVICE_CONFIG that
// mean something here).
struct ServiceConfig {
  std::string name;
  std::string displayName;
  uint32_t serviceType = 0;
  uint32_t startType = 0;
  uint32_t errorControl = 0;
  std::string binaryPathName;
};
bool QueryServiceConfig(SC_HANDLE service, ServiceConfig* config);

// Manager and service handles of this process that are open: a leak shows here.
uint32_t OpenServiceHandleCount();
// Unloads every driver this process started, forgets pending starts and open handles.
// Tests call it between cases; records on disk are left as they are.
void ResetServiceManagerForTesting();

}  // namespace zentrel::platform
