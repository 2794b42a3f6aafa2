#include "firmware/driver_visible.h"

#include "platform/device/driver_address.h"

namespace zentrel {

uint32_t DriverVisibleAddress(const void* pointer, size_t length) {
  if (pointer == nullptr || length > UINT32_MAX) return 0;
  const uint32_t address = platform::DriverAddressOf(pointer);
  if (address == 0) return 0;
  // The start alone may lie in a buffer shorter than the block: the range must fit.
  if (platform::ResolveDriverAddress(address, static_cast<uint32_t>(length)) != pointer) return 0;
  return address;
}

ScopedDriverVisibility::ScopedDriverVisibility(void* base, size_t length) : base_(base) {
  address_ = DriverVisibleAddress(base, length);
  if (address_ != 0 || base == nullptr || platform::DriverAddressOf(base) != 0) return;
  address_ = platform::RegisterDriverBuffer(base, length);
  registeredHere_ = address_ != 0;
}

ScopedDriverVisibility::~ScopedDriverVisibility() {
  if (registeredHere_) platform::UnregisterDriverBuffer(base_);
}

}  // namespace zentrel
