// 32-bit addresses for the buffers a driver may read or write. The process is 64-bit;
// a request record carries 32-bit address fields, so every driver-visible buffer is
// registered here and gets an address in a private 32-bit space. The driver resolves
// an address together with its length and is refused anything outside a registered
// range: it never touches memory the caller did not lend it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentrel::platform {

// Registers [base, base + length) and returns its 32-bit address (never 0), or 0 when
// the space is full. Registering a base again replaces its range.
uint32_t RegisterDriverBuffer(void* base, size_t length);
void UnregisterDriverBuffer(void* base);

// Registers [base, base + length) at the given address, which must lie in the space
// clear of every other buffer (the flash service lends a client's buffers to the
// driver at the client's own addresses). False when it does not.
bool RegisterDriverBufferAt(void* base, size_t length, uint32_t address);

// The registered buffer that holds address: its own address, memory and length.
struct RegisteredBuffer {
  uint32_t address = 0;
  uint8_t* base = nullptr;
  uint32_t length = 0;
};
bool FindDriverBuffer(uint32_t address, RegisteredBuffer* buffer);

// The 32-bit address of a byte inside a registered buffer, 0 when it is in none.
uint32_t DriverAddressOf(const void* pointer);

// The memory behind [address, address + length), or null when that range does not lie
// wholly inside one registered buffer (a length of 0 still needs a valid address).
void* ResolveDriverAddress(uint32_t address, uint32_t length);

// Zero-filled bytes registered for the driver for as long as the object lives.
class DriverBuffer {
 public:
  DriverBuffer() = default;
  explicit DriverBuffer(size_t length);  // check Valid(): allocation may fail
  ~DriverBuffer();
  DriverBuffer(const DriverBuffer&) = delete;
  DriverBuffer& operator=(const DriverBuffer&) = delete;
  DriverBuffer(DriverBuffer&& other) noexcept;
  DriverBuffer& operator=(DriverBuffer&& other) noexcept;
  bool Valid() const { return bytes_ != nullptr || length_ == 0; }
  uint8_t* Bytes() const { return bytes_; }
  size_t Length() const { return length_; }
  void Reset();

 private:
  uint8_t* bytes_ = nullptr;
  size_t length_ = 0;
};

}  // namespace zentrel::platform
