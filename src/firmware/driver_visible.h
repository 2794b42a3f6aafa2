// 32-bit addresses for the buffers a request hands to the driver. The driver is
// refused anything outside a registered range, so a request never carries an address
// unless the whole block it names has been lent to the driver.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentrel {

// The address of [pointer, pointer + length) when all of it lies inside one registered
// buffer; 0 otherwise (a null pointer included).
uint32_t DriverVisibleAddress(const void* pointer, size_t length);

// Lends a caller's block to the driver for the length of one request and withdraws it
// afterwards. A block that is already visible is used as it is and left registered.
// A block that lies partly inside another registered buffer is not lent (Address() 0):
// registering over it could withdraw the owner's own registration later.
class ScopedDriverVisibility {
 public:
  ScopedDriverVisibility(void* base, size_t length);
  ~ScopedDriverVisibility();
  ScopedDriverVisibility(const ScopedDriverVisibility&) = delete;
  ScopedDriverVisibility& operator=(const ScopedDriverVisibility&) = delete;
  uint32_t Address() const { return address_; }

 private:
  void* base_ = nullptr;
  bool registeredHere_ = false;
  uint32_t address_ = 0;
};

}  // namespace zentrel
