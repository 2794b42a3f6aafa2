#include "driver/driver_memory.h"

#include "platform/device/driver_address.h"

namespace zentrel::driver {

uint8_t* HostDriverMemory::Resolve(uint32_t address, uint32_t length) {
  // A missing table or entry gives the same null as an unregistered range, so callers have one
  // failure to handle.
  if (host_ == nullptr || host_->resolveAddress == nullptr) return nullptr;
  return static_cast<uint8_t*>(host_->resolveAddress(host_->context, address, length));
}

uint32_t HostDriverMemory::Lend(void* base, uint32_t length) {
  if (host_ == nullptr || host_->lendBuffer == nullptr) return 0;
  return host_->lendBuffer(host_->context, base, length);
}

void HostDriverMemory::Withdraw(void* base) {
  if (host_ != nullptr && host_->withdrawBuffer != nullptr) host_->withdrawBuffer(host_->context, base);
}

uint8_t* ProcessDriverMemory::Resolve(uint32_t address, uint32_t length) {
  return static_cast<uint8_t*>(platform::ResolveDriverAddress(address, length));
}

uint32_t ProcessDriverMemory::Lend(void* base, uint32_t length) {
  return platform::RegisterDriverBuffer(base, length);
}

void ProcessDriverMemory::Withdraw(void* base) { platform::UnregisterDriverBuffer(base); }

}  // namespace zentrel::driver
