// Memory for the buffers a request hands to the driver by their 32-bit address. The
// driver reaches them through the private address space of driver_address.h, or a copy
// of them travels inside the request's frame (flash_frame_client.h): their own place in
// the process does not matter.
#pragma once

#include <cstddef>

namespace zentrel::platform {

// Zero-filled; null when no such memory is left.
void* AllocateDriverMemory(size_t length);
void FreeDriverMemory(void* memory);

}  // namespace zentrel::platform
