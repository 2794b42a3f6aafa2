// SHA-512 (FIPS 180-4), the digest inside Ed25519, written out so that the signature
// code is the same on every system whether or not it has a library that offers one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zentrel::crypto {

class Sha512 {
 public:
  static constexpr size_t kDigestLength = 64;
  using Digest = std::array<uint8_t, kDigestLength>;

  Sha512();
  ~Sha512();
  Sha512(const Sha512&) = delete;
  Sha512& operator=(const Sha512&) = delete;

  void Update(const uint8_t* bytes, size_t length);
  // The digest of everything added; the object is spent afterwards.
  Digest Finish();

  static Digest Of(const uint8_t* bytes, size_t length);

 private:
  void Compress(const uint8_t* block);

  uint64_t state_[8];
  uint8_t block_[128];
  size_t blockUsed_ = 0;
  uint64_t totalLength_ = 0;  // bytes; a message of 2^61 bytes or more is not ours to sign
};

}  // namespace zentrel::crypto
