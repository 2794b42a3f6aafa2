#include "platform/device/driver_memory_block.h"

#include <cstdlib>

namespace zentrel::platform {

void* AllocateDriverMemory(size_t length) { return std::calloc(length ? length : 1, 1); }

void FreeDriverMemory(void* memory) { std::free(memory); }

}  // namespace zentrel::platform
