#include "platform/host/locked_memory.h"

#include <windows.h>

namespace zentrel::platform {
namespace {
UINT savedErrorMode = 0;
}  // namespace

void* MapLockedPages(size_t length, size_t* mapped) {
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  const size_t page = system.dwPageSize ? system.dwPageSize : 4096;
  *mapped = (length + page - 1) / page * page;
  void* memory = ::VirtualAlloc(nullptr, *mapped, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (memory == nullptr) return nullptr;
  // Best effort: a small working-set quota leaves the pages unlocked, still wiped.
  ::VirtualLock(memory, *mapped);
  return memory;
}

void UnmapLockedPages(void* pages, size_t mapped) {
  SecureZeroMemory(pages, mapped);
  ::VirtualUnlock(pages, mapped);
  ::VirtualFree(pages, 0, MEM_RELEASE);
}

void WipeBytes(void* bytes, size_t length) { SecureZeroMemory(bytes, length); }

// A crash meanwhile offers no fault report (which would carry a dump of the memory).
void StopCoreDumps() { savedErrorMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX); }

void RestoreCoreDumps() { ::SetErrorMode(savedErrorMode); }

}  // namespace zentrel::platform
