#include "platform/device/driver_memory_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

namespace zentrel::platform {
namespace {

// The image buffer and the ROM copy are megabytes, each touched whole by one read. In
// pages of 4 KiB that is a fault per page, some 1,500 for a 4 MiB ROM's buffers and
// most of a small update's own CPU time; in the system's huge pages (2 MiB, where it
// gives them on request) a few. Smaller buffers stay on the heap.
constexpr size_t kHugePage = size_t{2} << 20;
// The largest such buffer: the image buffer of the largest ROM (65 blocks + 2 MiB). A
// buffer of a whole large chip (the flashrom back end's backup) stays on the heap, whose
// pages the library's own chip-sized buffers then reuse.
constexpr size_t kLargestMapped = size_t{8} << 20;

struct Mapping {
  void* start = nullptr;
  size_t length = 0;
};

std::mutex mappingsLock;
std::map<void*, Mapping>& Mappings() {
  static auto* mappings = new std::map<void*, Mapping>();  // never destroyed: freed at exit after statics
  return *mappings;
}

// A mapping aligned to a huge page, so that every whole 2 MiB of the buffer can be one;
// null when none is left.
void* MapAligned(size_t length) {
  if (length > SIZE_MAX - kHugePage) return nullptr;
  const size_t mapped = length + kHugePage;
  void* start = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(start);
  auto* buffer = reinterpret_cast<void*>((address + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1));
  // A system without huge pages, or with them switched off, refuses the advice: the
  // buffer is then ordinary pages, as zero-filled.
  ::madvise(buffer, length, MADV_HUGEPAGE);
  const std::lock_guard<std::mutex> hold(mappingsLock);
  Mappings()[buffer] = Mapping{start, mapped};
  return buffer;
}

}  // namespace

// A sanitizer watches the heap's bounds, not a mapping's: its builds keep the heap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMapLargeBuffers = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kMapLargeBuffers = false;
#else
constexpr bool kMapLargeBuffers = true;
#endif
#else
constexpr bool kMapLargeBuffers = true;
#endif

void* AllocateDriverMemory(size_t length) {
  if (kMapLargeBuffers && length >= kHugePage && length <= kLargestMapped) {
    if (void* buffer = MapAligned(length)) return buffer;
  }
  return std::calloc(length ? length : 1, 1);
}

void FreeDriverMemory(void* memory) {
  if (memory == nullptr) return;
  {
    const std::lock_guard<std::mutex> hold(mappingsLock);
    auto it = Mappings().find(memory);
    if (it != Mappings().end()) {
      ::munmap(it->second.start, it->second.length);
      Mappings().erase(it);
      return;
    }
  }
  std::free(memory);
}

}  // namespace zentrel::platform
