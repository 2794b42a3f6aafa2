#include "crypto/scalar25519.h"

#include "crypto/wipe.h"

namespace zentrel::crypto {
namespace {

constexpr Scalar kOrder = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                           0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                           0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

constexpr int kLimbs = 8;  // 2L < 2^256: the running remainder fits eight 32-bit limbs

uint32_t OrderLimb(int i) {
  return uint32_t{kOrder[4 * i]} | uint32_t{kOrder[4 * i + 1]} << 8 | uint32_t{kOrder[4 * i + 2]} << 16 |
         uint32_t{kOrder[4 * i + 3]} << 24;
}

}  // namespace

// Long division bit by bit from the top: the remainder doubles, takes the next bit and
// loses L when it reaches L. The same steps for every value, as r and s are secret.
Scalar ScalarReduce(const uint8_t* bytes, size_t length) {
  uint32_t remainder[kLimbs] = {};
  for (size_t bit = length * 8; bit-- > 0;) {
    uint32_t carry = (bytes[bit / 8] >> (bit % 8)) & 1;
    for (int i = 0; i < kLimbs; ++i) {
      const uint32_t next = remainder[i] >> 31;
      remainder[i] = (remainder[i] << 1) | carry;
      carry = next;
    }
    uint32_t difference[kLimbs];
    uint64_t borrow = 0;
    for (int i = 0; i < kLimbs; ++i) {
      const uint64_t d = uint64_t{remainder[i]} - OrderLimb(i) - borrow;
      difference[i] = static_cast<uint32_t>(d);
      borrow = (d >> 32) & 1;
    }
    const uint32_t keep = static_cast<uint32_t>(0) - static_cast<uint32_t>(borrow);  // all ones: below L
    for (int i = 0; i < kLimbs; ++i) remainder[i] = (remainder[i] & keep) | (difference[i] & ~keep);
    Wipe(difference, sizeof difference);
  }
  Scalar out;
  for (int i = 0; i < kLimbs; ++i) {
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(remainder[i] >> (8 * j));
  }
  Wipe(remainder, sizeof remainder);
  return out;
}

Scalar ScalarMulAdd(const Scalar& a, const Scalar& b, const Scalar& c) {
  // a b + c < 2^513: 72 bytes hold it.
  uint64_t wide[72] = {};
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) wide[i + j] += uint64_t{a[i]} * b[j];
    wide[i] += c[i];
  }
  uint8_t bytes[72];
  uint64_t carry = 0;
  for (int i = 0; i < 72; ++i) {
    const uint64_t v = wide[i] + carry;
    bytes[i] = static_cast<uint8_t>(v);
    carry = v >> 8;
  }
  const Scalar out = ScalarReduce(bytes, sizeof bytes);
  Wipe(wide, sizeof wide);
  Wipe(bytes, sizeof bytes);
  return out;
}

bool ScalarIsCanonical(const uint8_t s[32]) {
  for (int i = 31; i >= 0; --i) {
    if (s[i] != kOrder[i]) return s[i] < kOrder[i];
  }
  return false;  // s == L
}

}  // namespace zentrel::crypto
