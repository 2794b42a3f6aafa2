// Points of the twisted Edwards curve -x^2 + y^2 = 1 + d x^2 y^2 over GF(2^255 - 19)
// that Ed25519 signs on, in extended coordinates (X : Y : Z : T) with x = X/Z, y = Y/Z,
// x y = T/Z. The addition law is complete on this curve: it also doubles and takes the
// neutral point, so one formula serves everywhere and no case depends on a secret.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "crypto/field25519.h"

namespace zentrel::crypto {

struct EdwardsPoint {
  FieldElement x, y, z, t;
};

EdwardsPoint EdwardsIdentity();
EdwardsPoint EdwardsBasePoint();  // the generator B of the prime-order group
EdwardsPoint EdwardsAdd(const EdwardsPoint& p, const EdwardsPoint& q);
EdwardsPoint EdwardsNegate(const EdwardsPoint& p);
// [scalar] p for a scalar of 32 little-endian bytes, in steps that do not depend on
// the scalar's bits.
EdwardsPoint EdwardsMultiply(const EdwardsPoint& p, const std::array<uint8_t, 32>& scalar);

// The 32-byte encoding: y with the sign of x in the top bit.
std::array<uint8_t, 32> EdwardsEncode(const EdwardsPoint& p);
// None when the bytes encode no point: y not below p, or no x for that y, or x = 0
// with the sign bit set.
std::optional<EdwardsPoint> EdwardsDecode(const uint8_t bytes[32]);
// True when [8] p is the neutral point: p lies in the small subgroup of order 8.
bool EdwardsHasSmallOrder(const EdwardsPoint& p);

}  // namespace zentrel::crypto
