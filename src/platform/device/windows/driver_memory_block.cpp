// Zero-filled heap memory: large pages need a privilege a Windows account is not given
// by default, so the large buffers stay on the heap here.
#include "platform/device/driver_memory_block.h"

#include <cstdlib>

namespace zentrel::platform {

void* AllocateDriverMemory(size_t length) { return std::calloc(length ? length : 1, 1); }

void FreeDriverMemory(void* memory) { std::free(memory); }

}  // namespace zentrel::platform
