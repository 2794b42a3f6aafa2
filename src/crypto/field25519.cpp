#include "crypto/field25519.h"

namespace zentrel::crypto {
namespace {

constexpr uint64_t kMask51 = (uint64_t{1} << 51) - 1;
using Wide = unsigned __int128;

// Carries every limb into the next, the top one back into the lowest times 19
// (2^255 = 19 mod p): afterwards each limb is below 2^51 but the lowest, which may hold
// a few bits more.
void Carry(FieldElement* h) {
  uint64_t* l = h->limb;
  for (int i = 0; i < 4; ++i) {
    l[i + 1] += l[i] >> 51;
    l[i] &= kMask51;
  }
  const uint64_t top = l[4] >> 51;
  l[4] &= kMask51;
  l[0] += 19 * top;
}

uint64_t LoadLittleEndian(const uint8_t* p) {
  uint64_t x = 0;
  for (int i = 7; i >= 0; --i) x = (x << 8) | p[i];
  return x;
}

void StoreLittleEndian(uint8_t* p, uint64_t x) {
  for (int i = 0; i < 8; ++i, x >>= 8) p[i] = static_cast<uint8_t>(x);
}

}  // namespace

FieldElement FieldFromInteger(uint32_t value) { return FieldElement{{value, 0, 0, 0, 0}}; }

FieldElement FieldFromBytes(const uint8_t bytes[32]) {
  const uint64_t w0 = LoadLittleEndian(bytes), w1 = LoadLittleEndian(bytes + 8);
  const uint64_t w2 = LoadLittleEndian(bytes + 16), w3 = LoadLittleEndian(bytes + 24);
  return FieldElement{{w0 & kMask51, ((w0 >> 51) | (w1 << 13)) & kMask51, ((w1 >> 38) | (w2 << 26)) & kMask51,
                       ((w2 >> 25) | (w3 << 39)) & kMask51, (w3 >> 12) & kMask51}};
}

std::array<uint8_t, 32> FieldToBytes(const FieldElement& f) {
  FieldElement h = f;
  Carry(&h);  // now h < 2^255 + 2^18 < 2p
  uint64_t* l = h.limb;
  // q = 1 exactly when h >= p, that is when h + 19 reaches 2^255.
  uint64_t q = (l[0] + 19) >> 51;
  for (int i = 1; i < 5; ++i) q = (l[i] + q) >> 51;
  l[0] += 19 * q;
  for (int i = 0; i < 4; ++i) {
    l[i + 1] += l[i] >> 51;
    l[i] &= kMask51;
  }
  l[4] &= kMask51;  // drops the 2^255 that q * p took away
  std::array<uint8_t, 32> out{};
  StoreLittleEndian(out.data(), l[0] | (l[1] << 51));
  StoreLittleEndian(out.data() + 8, (l[1] >> 13) | (l[2] << 38));
  StoreLittleEndian(out.data() + 16, (l[2] >> 26) | (l[3] << 25));
  StoreLittleEndian(out.data() + 24, (l[3] >> 39) | (l[4] << 12));
  return out;
}

FieldElement FieldAdd(const FieldElement& f, const FieldElement& g) {
  FieldElement h;
  for (int i = 0; i < 5; ++i) h.limb[i] = f.limb[i] + g.limb[i];
  Carry(&h);
  return h;
}

FieldElement FieldSub(const FieldElement& f, const FieldElement& g) {
  // f + 4p - g: 4p limb by limb is above any limb of g, so nothing goes below zero.
  constexpr uint64_t kFourPLow = 4 * ((uint64_t{1} << 51) - 19);
  constexpr uint64_t kFourPHigh = 4 * kMask51;
  FieldElement h;
  h.limb[0] = f.limb[0] + kFourPLow - g.limb[0];
  for (int i = 1; i < 5; ++i) h.limb[i] = f.limb[i] + kFourPHigh - g.limb[i];
  Carry(&h);
  return h;
}

FieldElement FieldNeg(const FieldElement& f) { return FieldSub(FieldFromInteger(0), f); }

FieldElement FieldMul(const FieldElement& f, const FieldElement& g) {
  const uint64_t* a = f.limb;
  const uint64_t* b = g.limb;
  const uint64_t b1 = 19 * b[1], b2 = 19 * b[2], b3 = 19 * b[3], b4 = 19 * b[4];
  Wide r0 = Wide(a[0]) * b[0] + Wide(a[1]) * b4 + Wide(a[2]) * b3 + Wide(a[3]) * b2 + Wide(a[4]) * b1;
  Wide r1 = Wide(a[0]) * b[1] + Wide(a[1]) * b[0] + Wide(a[2]) * b4 + Wide(a[3]) * b3 + Wide(a[4]) * b2;
  Wide r2 = Wide(a[0]) * b[2] + Wide(a[1]) * b[1] + Wide(a[2]) * b[0] + Wide(a[3]) * b4 + Wide(a[4]) * b3;
  Wide r3 = Wide(a[0]) * b[3] + Wide(a[1]) * b[2] + Wide(a[2]) * b[1] + Wide(a[3]) * b[0] + Wide(a[4]) * b4;
  Wide r4 = Wide(a[0]) * b[4] + Wide(a[1]) * b[3] + Wide(a[2]) * b[2] + Wide(a[3]) * b[1] + Wide(a[4]) * b[0];
  r1 += r0 >> 51;
  r2 += r1 >> 51;
  r3 += r2 >> 51;
  r4 += r3 >> 51;
  const Wide top = r4 >> 51;
  FieldElement h;
  const Wide low = (r0 & kMask51) + top * 19;
  h.limb[0] = static_cast<uint64_t>(low & kMask51);
  h.limb[1] = static_cast<uint64_t>(r1 & kMask51) + static_cast<uint64_t>(low >> 51);
  h.limb[2] = static_cast<uint64_t>(r2 & kMask51);
  h.limb[3] = static_cast<uint64_t>(r3 & kMask51);
  h.limb[4] = static_cast<uint64_t>(r4 & kMask51);
  return h;
}

FieldElement FieldSquare(const FieldElement& f) { return FieldMul(f, f); }

FieldElement FieldPow(const FieldElement& f, const std::array<uint8_t, 32>& exponent) {
  FieldElement result = FieldFromInteger(1);
  for (int bit = 255; bit >= 0; --bit) {
    result = FieldSquare(result);
    if ((exponent[bit / 8] >> (bit % 8)) & 1) result = FieldMul(result, f);
  }
  return result;
}

FieldElement FieldInvert(const FieldElement& f) {
  std::array<uint8_t, 32> pMinus2;  // 2^255 - 21
  pMinus2.fill(0xFF);
  pMinus2[0] = 0xEB;
  pMinus2[31] = 0x7F;
  return FieldPow(f, pMinus2);
}

FieldElement FieldPowP58(const FieldElement& f) {
  std::array<uint8_t, 32> exponent;  // (p - 5) / 8 = 2^252 - 3
  exponent.fill(0xFF);
  exponent[0] = 0xFD;
  exponent[31] = 0x0F;
  return FieldPow(f, exponent);
}

bool FieldIsZero(const FieldElement& f) {
  const std::array<uint8_t, 32> bytes = FieldToBytes(f);
  uint8_t any = 0;
  for (uint8_t b : bytes) any |= b;
  return any == 0;
}

bool FieldEqual(const FieldElement& f, const FieldElement& g) { return FieldIsZero(FieldSub(f, g)); }

int FieldIsNegative(const FieldElement& f) { return FieldToBytes(f)[0] & 1; }

void FieldSelect(FieldElement* f, const FieldElement& g, uint64_t choose) {
  const uint64_t mask = uint64_t{0} - choose;
  for (int i = 0; i < 5; ++i) f->limb[i] ^= mask & (f->limb[i] ^ g.limb[i]);
}

}  // namespace zentrel::crypto
