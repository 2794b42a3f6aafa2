#include "platform/host/locked_memory.h"

#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zentrel::platform {
namespace {

size_t PageSize() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<size_t>(size) : 4096;
}

int savedDumpable = 1;
rlimit savedCoreLimit{};

}  // namespace

void* MapLockedPages(size_t length, size_t* mapped) {
  const size_t page = PageSize();
  *mapped = (length + page - 1) / page * page;
  void* memory = ::mmap(nullptr, *mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  // Best effort: a low RLIMIT_MEMLOCK leaves the pages unlocked, still wiped.
  ::mlock(memory, *mapped);
  ::madvise(memory, *mapped, MADV_DONTDUMP);
  return memory;
}

void UnmapLockedPages(void* pages, size_t mapped) {
  explicit_bzero(pages, mapped);
  ::munlock(pages, mapped);
  ::munmap(pages, mapped);
}

void WipeBytes(void* bytes, size_t length) { explicit_bzero(bytes, length); }

void StopCoreDumps() {
  savedDumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
  ::getrlimit(RLIMIT_CORE, &savedCoreLimit);
  const rlimit none{0, savedCoreLimit.rlim_max};
  ::setrlimit(RLIMIT_CORE, &none);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void RestoreCoreDumps() {
  ::setrlimit(RLIMIT_CORE, &savedCoreLimit);
  if (savedDumpable > 0) ::prctl(PR_SET_DUMPABLE, savedDumpable, 0, 0, 0);
}

}  // namespace zentrel::platform
