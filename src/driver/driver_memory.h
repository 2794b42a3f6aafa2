// The caller's memory as the emulated driver sees it: 32-bit addresses resolved with
// their length, and driver-owned bytes lent to the caller (the 9x mapping). The driver
// touches nothing that did not come through here.
#pragma once

#include <cstdint>

#include "platform/device/driver_abi.h"

namespace zentrel::driver {

class DriverMemory {
 public:
  virtual ~DriverMemory() = default;
  // The bytes of [address, address + length), or null unless the whole range lies
  // inside one buffer the caller registered.
  virtual uint8_t* Resolve(uint32_t address, uint32_t length) = 0;
  // Makes [base, base + length) readable by the caller; its address, or 0.
  virtual uint32_t Lend(void* base, uint32_t length) = 0;
  virtual void Withdraw(void* base) = 0;
};

// Through the host table a loaded module was given.
class HostDriverMemory : public DriverMemory {
 public:
  explicit HostDriverMemory(const ZentrelDriverHost* host) : host_(host) {}
  uint8_t* Resolve(uint32_t address, uint32_t length) override;
  uint32_t Lend(void* base, uint32_t length) override;
  void Withdraw(void* base) override;

 private:
  const ZentrelDriverHost* host_;
};

// Through this process's address registry: a driver run in-process (tests).
class ProcessDriverMemory : public DriverMemory {
 public:
  uint8_t* Resolve(uint32_t address, uint32_t length) override;
  uint32_t Lend(void* base, uint32_t length) override;
  void Withdraw(void* base) override;
};

}  // namespace zentrel::driver
