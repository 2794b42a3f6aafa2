// Arithmetic modulo p = 2^255 - 19, the field of Curve25519 and Ed25519: five limbs of
// 51 bits. Every operation takes the same steps whatever the values, so that a secret
// passing through leaves no trace in the time taken.
#pragma once

#include <array>
#include <cstdint>

namespace zentrel::crypto {

struct FieldElement {
  uint64_t limb[5];  // value = sum limb[i] * 2^(51 i); each limb stays below 2^52
};

FieldElement FieldFromInteger(uint32_t value);
// The 255 low bits of 32 little-endian bytes (the top bit is not part of the number).
FieldElement FieldFromBytes(const uint8_t bytes[32]);
// The one encoding of the value below p.
std::array<uint8_t, 32> FieldToBytes(const FieldElement& f);

FieldElement FieldAdd(const FieldElement& f, const FieldElement& g);
FieldElement FieldSub(const FieldElement& f, const FieldElement& g);
FieldElement FieldNeg(const FieldElement& f);
FieldElement FieldMul(const FieldElement& f, const FieldElement& g);
FieldElement FieldSquare(const FieldElement& f);
// f^e for an exponent of 32 little-endian bytes (public: the steps follow its bits).
FieldElement FieldPow(const FieldElement& f, const std::array<uint8_t, 32>& exponent);
FieldElement FieldInvert(const FieldElement& f);  // f^(p-2); zero for zero
// f^((p-5)/8), the power a square root is taken with.
FieldElement FieldPowP58(const FieldElement& f);

bool FieldIsZero(const FieldElement& f);
bool FieldEqual(const FieldElement& f, const FieldElement& g);
// The low bit of the reduced value: the "sign" of a coordinate.
int FieldIsNegative(const FieldElement& f);
// f = g when choose is 1, f unchanged when 0, without a branch.
void FieldSelect(FieldElement* f, const FieldElement& g, uint64_t choose);

}  // namespace zentrel::crypto
