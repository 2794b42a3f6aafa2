#include "platform/device/driver_memory_block.h"

#include <algorithm>
#include <cstdint>

#include <windows.h>

namespace zentrel::platform {
namespace {

// The range the driver's 32-bit addresses are given out from (driver_address.cpp).
constexpr uint64_t kLowest = 0x10000000;
constexpr uint64_t kHighest = 0xFFFF0000;

uint64_t RoundUp(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

// The first free stretch of the low range that holds the buffer and its guard is
// reserved whole; the buffer's own pages are committed (and zero-filled by the system).
void* AllocateDriverMemory(size_t length) {
  if (length == 0) length = 1;
  if (length > kHighest - kLowest) return nullptr;
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  const uint64_t granularity = system.dwAllocationGranularity ? system.dwAllocationGranularity : 0x10000;
  const uint64_t size = RoundUp(length, granularity) + granularity;
  for (uint64_t at = kLowest; at + size <= kHighest;) {
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == 0) break;
    const uint64_t regionStart = reinterpret_cast<uintptr_t>(region.BaseAddress);
    const uint64_t regionEnd = regionStart + region.RegionSize;
    if (region.State == MEM_FREE) {
      const uint64_t start = RoundUp(std::max(at, regionStart), granularity);
      if (start + size <= std::min(regionEnd, kHighest)) {
        void* reserved = ::VirtualAlloc(reinterpret_cast<void*>(start), size, MEM_RESERVE, PAGE_NOACCESS);
        if (reserved) {
          if (::VirtualAlloc(reserved, length, MEM_COMMIT, PAGE_READWRITE)) return reserved;
          ::VirtualFree(reserved, 0, MEM_RELEASE);
          return nullptr;
        }
        // Taken meanwhile by another thread: look again from there.
        at = start + granularity;
        continue;
      }
    }
    at = std::max(regionEnd, at + granularity);
  }
  return nullptr;
}

void FreeDriverMemory(void* memory) {
  if (memory) ::VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace zentrel::platform
