// "\\.\flash" opened through the flash service: the driver runs in a privileged
// service and this process reaches it over a Unix socket. Used when
// ZENTREL_FLASH_SOCKET names the socket, or when the program runs without an
// administrator's rights and the system's service socket is there; an administrator's
// run keeps the driver in its own process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/device/device_table.h"

namespace zentrel::platform::flash_service {

// Where the system's flash service listens.
inline constexpr const char* kDefaultSocketPath = "/run/zentrel/flash.socket";

// The socket through which devicePath is to be opened; empty for the in-process device.
std::string SocketFor(const std::string& devicePath);

// Connects and asks the service whether this process may use the device. On failure
// INVALID_HANDLE_VALUE with the last error: ERROR_ACCESS_DENIED when the service
// refused this user, ERROR_FILE_NOT_FOUND when no service answers.
Handle Open(const std::string& socketPath);
bool Owns(Handle handle);
bool Close(Handle handle);
// The request with every driver buffer its record names (a registered buffer that one
// of the record's 32-bit words points into) sent along, and the buffers' bytes taken
// back from the reply as the driver left them.
// The update program a programming request through the service carries, for the
// service holds the request to its own policy: the program's block as it was loaded
// (before the merge changed the image) and ProgramFlags as the merge was made. It goes
// with every request of `code` until it is attached anew or withdrawn.
void AttachProgram(uint32_t code, std::vector<uint8_t> block, uint32_t programFlags);
void WithdrawProgram();

bool DeviceIoControl(Handle handle, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* bytesReturned);

}  // namespace zentrel::platform::flash_service
