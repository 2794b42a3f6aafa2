// The system's own service control manager and kernel driver. On Windows they answer
// every service call (the Windows side of service_manager.h forwards here) and every
// device the process has not made itself; elsewhere InUse() is false and every call
// fails with ERROR_NOT_SUPPORTED.
//
// Each start of a service writes the machine the run names into the service's
// Parameters\MachineFolder (and removes a value left there when it names none): the
// kernel driver emulates that machine and refuses to start without one. The device's
// requests travel in frames of the flash codec (flash_frame_client.h).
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

// The calls of service_manager.h and device_table.h, of the same types. Opening a
// device also asks the driver whether this process may use it (the open frame).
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
