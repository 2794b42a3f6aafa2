// On Windows the system's own service control manager answers every call: the driver
// is the kernel driver flash.sys, which the system loads. The emulated service records
// are the Linux build's alone.
#include "platform/device/service_manager.h"

#include "platform/device/system_driver.h"

namespace zentrel::platform {

SC_HANDLE OpenSCManagerA(const char* machineName, const char* databaseName, uint32_t desiredAccess) {
  return system_driver::OpenSCManagerA(machineName, databaseName, desiredAccess);
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, uint32_t desiredAccess) {
  return system_driver::OpenServiceA(manager, serviceName, desiredAccess);
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* serviceName, const char* displayName,
                         uint32_t desiredAccess, uint32_t serviceType, uint32_t startType,
                         uint32_t errorControl, const char* binaryPathName, const char* loadOrderGroup,
                         uint32_t* tagId, const char* dependencies, const char* serviceStartName,
                         const char* password) {
  return system_driver::CreateServiceA(manager, serviceName, displayName, desiredAccess, serviceType, startType,
                                       errorControl, binaryPathName, loadOrderGroup, tagId, dependencies,
                                       serviceStartName, password);
}

bool StartServiceA(SC_HANDLE service, uint32_t numArgs, const char** args) {
  return system_driver::StartServiceA(service, numArgs, args);
}

bool ControlService(SC_HANDLE service, uint32_t control, SERVICE_STATUS* status) {
  return system_driver::ControlService(service, control, status);
}

bool QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  return system_driver::QueryServiceStatus(service, status);
}

bool QueryServiceConfig(SC_HANDLE service, ServiceConfig* config) {
  return system_driver::QueryServiceConfig(service, config);
}

bool DeleteService(SC_HANDLE service) { return system_driver::DeleteService(service); }

bool CloseServiceHandle(SC_HANDLE handle) { return system_driver::CloseServiceHandle(handle); }

uint32_t OpenServiceHandleCount() { return system_driver::OpenServiceHandleCount(); }

// The system's services outlive the process; there is no state of this process to forget.
void ResetServiceManagerForTesting() {}

}  // namespace zentrel::platform
