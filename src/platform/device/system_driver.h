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

#include "platform/device/device_table.h"
#include "platform/device/service_manager.h"

namespace zentrel::platform::system_driver {

// Whether a new manager or device handle is opened through the system.
bool InUse();
bool Owns(SC_HANDLE handle);
bool Owns(Handle handle);

// The calls of service_manager.h and device_table.h, of the same types. A request's
// 32-bit addresses are the buffers' own (driver_address.h gives them out so while
// InUse()).
decltype(platform::OpenSCManagerA) OpenSCManagerA;
decltype(platform::OpenServiceA) OpenServiceA;
decltype(platform::CreateServiceA) CreateServiceA;
decltype(platform::StartServiceA) StartServiceA;
decltype(platform::ControlService) ControlService;
decltype(platform::QueryServiceStatus) QueryServiceStatus;
decltype(platform::QueryServiceConfig) QueryServiceConfig;
decltype(platform::DeleteService) DeleteService;
decltype(platform::CloseServiceHandle) CloseServiceHandle;
decltype(platform::OpenServiceHandleCount) OpenServiceHandleCount;
decltype(platform::OpenDevice) OpenDevice;
decltype(platform::CloseHandle) CloseHandle;
decltype(platform::DeviceIoControl) DeviceIoControl;

}  // namespace zentrel::platform::system_driver
