#include "platform/device/flash_service_client.h"

// On Windows the flash device is the system's own (or the in-process driver's); there is
// no flash service to go through.
namespace zentrel::platform::flash_service {

std::string SocketFor(const std::string&) { return {}; }
Handle Open(const std::string&) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}
bool Owns(Handle) { return false; }
void AttachProgram(uint32_t, std::vector<uint8_t>, uint32_t) {}
void WithdrawProgram() {}
bool Close(Handle) {
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}
bool DeviceIoControl(Handle, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t* bytesReturned) {
  if (bytesReturned) *bytesReturned = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

}  // namespace zentrel::platform::flash_service
