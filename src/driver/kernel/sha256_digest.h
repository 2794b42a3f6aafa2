// SHA-256 for the freestanding request core: the kernel driver links no crypto
// library, and the emulated firmware compares setup-password keys and the ROM ranges
// it served by their digests, as the Linux module does with the system's library.
#pragma once

#include <stdint.h>

namespace zentrel::kernel {

struct Digest {
  uint8_t bytes[32];
};

class Sha256 {
 public:
  Sha256();
  void Add(const uint8_t* bytes, uint64_t length);
  Digest Finish();

 private:
  void Block(const uint8_t* block);
  uint32_t state_[8];
  uint8_t pending_[64];
  uint32_t pendingLength_ = 0;
  uint64_t total_ = 0;
};

Digest DigestOf(const uint8_t* bytes, uint64_t length);
// Every byte compared, whatever the first difference.
bool SameDigest(const Digest& a, const Digest& b);

}  // namespace zentrel::kernel
