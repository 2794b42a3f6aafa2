// Memory for the buffers a request hands to the driver by their 32-bit address. On
// Windows it is reserved below 4 GiB (VirtualAlloc at a low address, a reserved page
// range after it as a guard), so that the system's kernel driver can take the
// buffer's own address; elsewhere it is ordinary heap memory, which the emulated
// driver reaches through the private address space of driver_address.h.
#pragma once

#include <cstddef>

namespace zentrel::platform {

// Zero-filled; null when no such memory is left.
void* AllocateDriverMemory(size_t length);
void FreeDriverMemory(void* memory);

}  // namespace zentrel::platform
