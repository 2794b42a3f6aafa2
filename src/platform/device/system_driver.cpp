// No system driver here: the emulated service manager and devices answer every call.
#include "platform/device/system_driver.h"

namespace zentrel::platform::system_driver {
namespace {

template <typename Result>
Result Unsupported(Result result) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return result;
}

}  // namespace

bool InUse() { return false; }
bool Owns(SC_HANDLE) { return false; }
bool Owns(Handle) { return false; }

SC_HANDLE OpenSCManagerA(const char*, const char*, uint32_t) { return Unsupported<SC_HANDLE>(nullptr); }
SC_HANDLE OpenServiceA(SC_HANDLE, const char*, uint32_t) { return Unsupported<SC_HANDLE>(nullptr); }
SC_HANDLE CreateServiceA(SC_HANDLE, const char*, const char*, uint32_t, uint32_t, uint32_t, uint32_t, const char*,
                         const char*, uint32_t*, const char*, const char*, const char*) {
  return Unsupported<SC_HANDLE>(nullptr);
}
bool StartServiceA(SC_HANDLE, uint32_t, const char**) { return Unsupported(false); }
bool ControlService(SC_HANDLE, uint32_t, SERVICE_STATUS*) { return Unsupported(false); }
bool QueryServiceStatus(SC_HANDLE, SERVICE_STATUS*) { return Unsupported(false); }
bool QueryServiceConfig(SC_HANDLE, ServiceConfig*) { return Unsupported(false); }
bool DeleteService(SC_HANDLE) { return Unsupported(false); }
bool CloseServiceHandle(SC_HANDLE) { return Unsupported(false); }
uint32_t OpenServiceHandleCount() { return 0; }

Handle OpenDevice(const std::string&) { return Unsupported(INVALID_HANDLE_VALUE); }
bool CloseHandle(Handle) { return Unsupported(false); }
bool DeviceIoControl(Handle, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*) {
  return Unsupported(false);
}

}  // namespace zentrel::platform::system_driver
