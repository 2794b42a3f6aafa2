// The system's own service control manager and kernel driver, used in place of the
// emulated ones (service_manager.h, device_table.h) when the run names no emulated
// machine: neither ZENTREL_SYSTEM_ROOT nor ZENTREL_MACHINE is set and no machine
// folder lies beside flash.sys. Only Windows has them; elsewhere InUse() is false and
// every call fails with ERROR_NOT_SUPPORTED.
//
// Handles given out here are keys of this unit's own table, never the system's
// values, so that neither side can mistake the other's handle for its own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/device_table.h"
#include "platform/service_manager.h"

namespace zentrel::platform::system_driver {

// Whether a new manager or device handle is opened through the system.
bool InUse();
bool Owns(SC_HANDLE handle);
bool Owns(Handle handle);

SC_HANDLE OpenSCManagerA(const char* machineName, const char* databaseName, uint32_t desiredAccess);
SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, uint32_t desiredAccess);
SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* serviceName, const char* displayName,
                         uint32_t desiredAccess, uint32_t serviceType, uint32_t startType,
                         uint32_t errorControl, const char* binaryPathName, const char* loadOrderGroup,
                         uint32_t* tagId, const char* dependencies, const char* serviceStartName,
                         const char* password);
bool StartServiceA(SC_HANDLE service, uint32_t numArgs, const char** args);
bool ControlService(SC_HANDLE service, uint32_t control, SERVICE_STATUS* status);
bool QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
bool QueryServiceConfig(SC_HANDLE service, ServiceConfig* config);
bool DeleteService(SC_HANDLE service);
bool CloseServiceHandle(SC_HANDLE handle);
uint32_t OpenServiceHandleCount();

// CreateFileA on the device path, DeviceIoControl and CloseHandle. A request's 32-bit
// addresses are the buffers' own (driver_address.h gives them out so while InUse()).
Handle OpenDevice(const std::string& path);
bool CloseHandle(Handle handle);
bool DeviceIoControl(Handle handle, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* bytesReturned);

}  // namespace zentrel::platform::system_driver
