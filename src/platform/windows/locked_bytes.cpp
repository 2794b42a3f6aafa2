#include "platform/locked_bytes.h"

#include <mutex>

#include <windows.h>

namespace zentrel::platform {

LockedBytes::LockedBytes(size_t capacity) {
  if (capacity == 0) return;
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  const size_t page = system.dwPageSize ? system.dwPageSize : 4096;
  const size_t mapped = (capacity + page - 1) / page * page;
  void* memory = ::VirtualAlloc(nullptr, mapped, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (memory == nullptr) return;
  // Best effort: a small working-set quota leaves the pages unlocked, still wiped.
  ::VirtualLock(memory, mapped);
  bytes_ = static_cast<uint8_t*>(memory);
  capacity_ = capacity;
  mapped_ = mapped;
}

LockedBytes::~LockedBytes() {
  if (!bytes_) return;
  SecureZeroMemory(bytes_, mapped_);
  ::VirtualUnlock(bytes_, mapped_);
  ::VirtualFree(bytes_, 0, MEM_RELEASE);
}

bool LockedBytes::Append(uint8_t byte) {
  if (size_ >= capacity_) return false;
  bytes_[size_++] = byte;
  return true;
}

void LockedBytes::RemoveLast() {
  if (size_ == 0) return;
  SecureZeroMemory(bytes_ + --size_, 1);
}

void LockedBytes::Resize(size_t size) {
  if (size > capacity_) size = capacity_;
  if (size < size_) SecureZeroMemory(bytes_ + size, size_ - size);
  size_ = size;  // bytes past the old size were never written or were wiped: zero
}

namespace {

std::mutex dumpLock;
int dumpHolders = 0;
UINT savedErrorMode = 0;

}  // namespace

// A crash meanwhile offers no fault report (which would carry a dump of the memory).
NoCoreDumps::NoCoreDumps() {
  const std::lock_guard<std::mutex> hold(dumpLock);
  if (dumpHolders++ > 0) return;
  savedErrorMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

NoCoreDumps::~NoCoreDumps() {
  const std::lock_guard<std::mutex> hold(dumpLock);
  if (--dumpHolders > 0) return;
  ::SetErrorMode(savedErrorMode);
}

}  // namespace zentrel::platform
