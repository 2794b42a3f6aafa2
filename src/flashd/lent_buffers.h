// A client's buffers as one request brought them: lent to the driver at the client's
// own addresses while the request is served, and the bytes of any range inside one of
// them found by its address, in what the client sent or in what the driver left.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device/flash_codec.h"

namespace zentrel::flashd {

// The bytes [address, address + length) the request brought, when they lie wholly
// inside one of its buffers that travelled in; null otherwise.
const uint8_t* BytesSent(const flash_codec::Request& request, uint32_t address, uint32_t length);

class LentBuffers {
 public:
  LentBuffers() = default;
  ~LentBuffers();
  LentBuffers(const LentBuffers&) = delete;
  LentBuffers& operator=(const LentBuffers&) = delete;

  // Copies every buffer and registers it at the client's address; false when one cannot
  // be (the copies made are withdrawn with the object).
  bool Lend(const flash_codec::Request& request);
  // The copy of buffer i, null for an empty one.
  const uint8_t* Bytes(uint32_t i) const;
  // The bytes [address, address + length) inside one copy, as the driver left them.
  const uint8_t* At(uint32_t address, uint32_t length) const;

 private:
  std::vector<std::vector<uint8_t>> copies_;
  std::vector<uint32_t> addresses_;
};

}  // namespace zentrel::flashd
