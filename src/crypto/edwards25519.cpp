#include "crypto/edwards25519.h"

#include <cstring>

namespace zentrel::crypto {
namespace {

// The curve's constants, worked out once from their definitions rather than written
// down as long numbers: d = -121665/121666, sqrt(-1) = 2^((p-1)/4), and B the point
// with y = 4/5 and a positive (even) x.
struct CurveConstants {
  FieldElement d;
  FieldElement twiceD;
  FieldElement sqrtMinusOne;
  EdwardsPoint base;
};

std::optional<EdwardsPoint> PointWithY(const FieldElement& y, int xSign, const CurveConstants& c);

const CurveConstants& Constants() {
  static const CurveConstants constants = [] {
    CurveConstants c{};
    c.d = FieldMul(FieldNeg(FieldFromInteger(121665)), FieldInvert(FieldFromInteger(121666)));
    c.twiceD = FieldAdd(c.d, c.d);
    std::array<uint8_t, 32> quarter;  // (p - 1) / 4 = 2^253 - 5
    quarter.fill(0xFF);
    quarter[0] = 0xFB;
    quarter[31] = 0x1F;
    c.sqrtMinusOne = FieldPow(FieldFromInteger(2), quarter);
    const FieldElement y = FieldMul(FieldFromInteger(4), FieldInvert(FieldFromInteger(5)));
    c.base = *PointWithY(y, 0, c);
    return c;
  }();
  return constants;
}

// x from y on the curve: x^2 = (y^2 - 1) / (d y^2 + 1), its root taken as
// u v^3 (u v^7)^((p-5)/8) and, when that squares to -u/v, times sqrt(-1).
std::optional<EdwardsPoint> PointWithY(const FieldElement& y, int xSign, const CurveConstants& c) {
  const FieldElement one = FieldFromInteger(1);
  const FieldElement y2 = FieldSquare(y);
  const FieldElement u = FieldSub(y2, one);
  const FieldElement v = FieldAdd(FieldMul(c.d, y2), one);
  const FieldElement v3 = FieldMul(FieldSquare(v), v);
  const FieldElement uv7 = FieldMul(u, FieldMul(FieldSquare(v3), v));
  FieldElement x = FieldMul(FieldMul(u, v3), FieldPowP58(uv7));
  const FieldElement vx2 = FieldMul(v, FieldSquare(x));
  if (!FieldEqual(vx2, u)) {
    if (!FieldEqual(vx2, FieldNeg(u))) return std::nullopt;
    x = FieldMul(x, c.sqrtMinusOne);
  }
  if (FieldIsZero(x) && xSign == 1) return std::nullopt;
  if (FieldIsNegative(x) != xSign) x = FieldNeg(x);
  return EdwardsPoint{x, y, one, FieldMul(x, y)};
}

void Select(EdwardsPoint* p, const EdwardsPoint& q, uint64_t choose) {
  FieldSelect(&p->x, q.x, choose);
  FieldSelect(&p->y, q.y, choose);
  FieldSelect(&p->z, q.z, choose);
  FieldSelect(&p->t, q.t, choose);
}

}  // namespace

EdwardsPoint EdwardsIdentity() {
  return EdwardsPoint{FieldFromInteger(0), FieldFromInteger(1), FieldFromInteger(1), FieldFromInteger(0)};
}

EdwardsPoint EdwardsBasePoint() { return Constants().base; }

EdwardsPoint EdwardsAdd(const EdwardsPoint& p, const EdwardsPoint& q) {
  const FieldElement a = FieldMul(FieldSub(p.y, p.x), FieldSub(q.y, q.x));
  const FieldElement b = FieldMul(FieldAdd(p.y, p.x), FieldAdd(q.y, q.x));
  const FieldElement c = FieldMul(FieldMul(p.t, q.t), Constants().twiceD);
  const FieldElement zz = FieldMul(p.z, q.z);
  const FieldElement d = FieldAdd(zz, zz);
  const FieldElement e = FieldSub(b, a), f = FieldSub(d, c), g = FieldAdd(d, c), h = FieldAdd(b, a);
  return EdwardsPoint{FieldMul(e, f), FieldMul(g, h), FieldMul(f, g), FieldMul(e, h)};
}

EdwardsPoint EdwardsNegate(const EdwardsPoint& p) { return EdwardsPoint{FieldNeg(p.x), p.y, p.z, FieldNeg(p.t)}; }

EdwardsPoint EdwardsMultiply(const EdwardsPoint& p, const std::array<uint8_t, 32>& scalar) {
  EdwardsPoint result = EdwardsIdentity();
  for (int bit = 255; bit >= 0; --bit) {
    result = EdwardsAdd(result, result);
    const EdwardsPoint sum = EdwardsAdd(result, p);
    Select(&result, sum, (scalar[bit / 8] >> (bit % 8)) & 1);
  }
  return result;
}

std::array<uint8_t, 32> EdwardsEncode(const EdwardsPoint& p) {
  const FieldElement zInverse = FieldInvert(p.z);
  std::array<uint8_t, 32> out = FieldToBytes(FieldMul(p.y, zInverse));
  out[31] |= static_cast<uint8_t>(FieldIsNegative(FieldMul(p.x, zInverse)) << 7);
  return out;
}

std::optional<EdwardsPoint> EdwardsDecode(const uint8_t bytes[32]) {
  const FieldElement y = FieldFromBytes(bytes);
  // y must be given below p: the bytes (less the sign bit) are y's one encoding.
  std::array<uint8_t, 32> given;
  std::memcpy(given.data(), bytes, 32);
  given[31] &= 0x7F;
  if (FieldToBytes(y) != given) return std::nullopt;
  return PointWithY(y, bytes[31] >> 7, Constants());
}

bool EdwardsHasSmallOrder(const EdwardsPoint& p) {
  EdwardsPoint q = p;
  for (int i = 0; i < 3; ++i) q = EdwardsAdd(q, q);
  return FieldIsZero(q.x) && FieldEqual(q.y, q.z);
}

}  // namespace zentrel::crypto
