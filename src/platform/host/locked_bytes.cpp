#include "platform/host/locked_bytes.h"

#include <mutex>

#include "platform/host/locked_memory.h"

namespace zentrel::platform {

LockedBytes::LockedBytes(size_t capacity) {
  if (capacity == 0) return;
  size_t mapped = 0;
  void* memory = MapLockedPages(capacity, &mapped);
  if (memory == nullptr) return;
  bytes_ = static_cast<uint8_t*>(memory);
  capacity_ = capacity;
  mapped_ = mapped;
}

LockedBytes::~LockedBytes() {
  if (bytes_) UnmapLockedPages(bytes_, mapped_);
}

bool LockedBytes::Append(uint8_t byte) {
  if (size_ >= capacity_) return false;
  bytes_[size_++] = byte;
  return true;
}

void LockedBytes::RemoveLast() {
  if (size_ == 0) return;
  WipeBytes(bytes_ + --size_, 1);
}

void LockedBytes::Resize(size_t size) {
  if (size > capacity_) size = capacity_;
  if (size < size_) WipeBytes(bytes_ + size, size_ - size);
  size_ = size;  // bytes past the old size were never written or were wiped: zero
}

namespace {

std::mutex dumpLock;
int dumpHolders = 0;

}  // namespace

NoCoreDumps::NoCoreDumps() {
  const std::lock_guard<std::mutex> hold(dumpLock);
  if (dumpHolders++ == 0) StopCoreDumps();
}

NoCoreDumps::~NoCoreDumps() {
  const std::lock_guard<std::mutex> hold(dumpLock);
  if (--dumpHolders == 0) RestoreCoreDumps();
}

}  // namespace zentrel::platform
