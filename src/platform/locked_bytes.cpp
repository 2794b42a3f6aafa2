/*
 * Holds a secret in pages of its own and stops core dumps meanwhile. LockedBytes maps its pages
 * once, so the bytes never move; if that fails its fields stay zero and Append returns false.
 * NoCoreDumps counts its holders under dumpLock: the first saves and changes the settings of the
 * whole process, the last puts them back.
 */
#include "platform/locked_bytes.h"

#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <mutex>

namespace zentrel::platform {
namespace {

size_t PageSize() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<size_t>(size) : 4096;
}

}  // namespace

LockedBytes::LockedBytes(size_t capacity) {
  if (capacity == 0) return;
  const size_t page = PageSize();
  // Rounds up to whole pages: with pages of 4096 bytes, 100 gives 4096 and 4097 gives 8192.
  const size_t mapped = (capacity + page - 1) / page * page;
  void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  // Best effort: a low RLIMIT_MEMLOCK leaves the pages unlocked, still wiped.
  ::mlock(memory, mapped);
  ::madvise(memory, mapped, MADV_DONTDUMP);
  bytes_ = static_cast<uint8_t*>(memory);
  capacity_ = capacity;
  mapped_ = mapped;
}

LockedBytes::~LockedBytes() {
  if (!bytes_) return;
  // A compiler may drop a plain memset of memory that is about to go, but not explicit_bzero; it
  // has to run while the pages are still mapped.
  explicit_bzero(bytes_, mapped_);
  ::munlock(bytes_, mapped_);
  ::munmap(bytes_, mapped_);
}

bool LockedBytes::Append(uint8_t byte) {
  if (size_ >= capacity_) return false;
  bytes_[size_++] = byte;
  return true;
}

void LockedBytes::RemoveLast() {
  if (size_ == 0) return;
  explicit_bzero(bytes_ + --size_, 1);
}

void LockedBytes::Resize(size_t size) {
  if (size > capacity_) size = capacity_;
  if (size < size_) explicit_bzero(bytes_ + size, size_ - size);
  size_ = size;  // bytes past the old size were never written or were wiped: zero
}

namespace {

std::mutex dumpLock;
int dumpHolders = 0;
int savedDumpable = 1;
rlimit savedCoreLimit{};

}  // namespace

NoCoreDumps::NoCoreDumps() {
  const std::lock_guard<std::mutex> hold(dumpLock);
  if (dumpHolders++ > 0) return;
  savedDumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
  ::getrlimit(RLIMIT_CORE, &savedCoreLimit);
  // Only the soft limit drops to 0: a lowered hard limit could not be raised again without
  // privileges.
  const rlimit none{0, savedCoreLimit.rlim_max};
  ::setrlimit(RLIMIT_CORE, &none);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

NoCoreDumps::~NoCoreDumps() {
  const std::lock_guard<std::mutex> hold(dumpLock);
  if (--dumpHolders > 0) return;
  ::setrlimit(RLIMIT_CORE, &savedCoreLimit);
  if (savedDumpable > 0) ::prctl(PR_SET_DUMPABLE, savedDumpable, 0, 0, 0);
}

}  // namespace zentrel::platform
