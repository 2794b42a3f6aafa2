// Numbers modulo L = 2^252 + 27742317777372353535851937790883648493, the order of the
// group Ed25519 signs in, as 32 little-endian bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zentrel::crypto {

using Scalar = std::array<uint8_t, 32>;

// The little-endian number of length bytes, modulo L (a digest of 64 bytes, mostly).
Scalar ScalarReduce(const uint8_t* bytes, size_t length);
// (a b + c) mod L.
Scalar ScalarMulAdd(const Scalar& a, const Scalar& b, const Scalar& c);
// True when s is below L: the one form of a signature's S that is taken.
bool ScalarIsCanonical(const uint8_t s[32]);

}  // namespace zentrel::crypto
