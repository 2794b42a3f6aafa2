// Devices created by loaded driver modules, opened by name and driven with
// synchronous I/O control requests: our counterpart of CreateFileA on "\\.\name",
// DeviceIoControl and CloseHandle.
#pragma once

#include <cstdint>
#include <string>

#include "platform/device/driver_abi.h"

namespace zentrel::platform {

using Handle = intptr_t;
constexpr Handle INVALID_HANDLE_VALUE = -1;

// Windows error numbers the layer reports.
constexpr uint32_t ERROR_INVALID_FUNCTION = 1;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_INVALID_DATA = 13;         // not the bytes the flash service's policy allows
constexpr uint32_t ERROR_WRITE_FAULT = 29;          // the flash service could not keep its records
constexpr uint32_t ERROR_GEN_FAILURE = 31;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;        // a write the flash service cannot check
constexpr uint32_t ERROR_BUSY = 170;
constexpr uint32_t ERROR_DEV_NOT_EXIST = 55;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t ERROR_INVALID_ADDRESS = 487;
constexpr uint32_t ERROR_INVALID_IMAGE_HASH = 577;  // an update program the flash service does not trust
constexpr uint32_t ERROR_FILE_INVALID = 1006;       // the machine is no longer the one opened
constexpr uint32_t ERROR_NOT_ALL_ASSIGNED = 1300;
constexpr uint32_t ERROR_REVISION_MISMATCH = 1306;  // the ROM changed since it was read

// The error number of the last failed call of this thread.
uint32_t GetLastError();
void SetLastError(uint32_t error);

// Opens a device by its path ("\\.\flash"; names match without regard to case).
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when no loaded driver created it.
Handle OpenDevice(const std::string& path);
bool CloseHandle(Handle handle);
// Sends one request; true on success, else false with the last error set. The driver
// sees copies of the buffers (as METHOD_BUFFERED gives it); the reply is copied back
// only when the call succeeds. A handle whose device was deleted fails with
// ERROR_DEV_NOT_EXIST. Safe to call from several threads.
bool DeviceIoControl(Handle handle, uint32_t code, const void* in, uint32_t inSize, void* out,
                     uint32_t outSize, uint32_t* bytesReturned);

// In-process drivers for tests: register an I/O control function under a device path.
// A second device of the same name is refused (ERROR_ALREADY_EXISTS). DeleteDevice
// returns once no call is inside the device any more, so its context may be freed.
bool CreateDevice(const std::string& path, ZentrelIoControlFn fn, void* deviceContext);
void DeleteDevice(const std::string& path);
bool DeviceExists(const std::string& path);

}  // namespace zentrel::platform
