#include "image/tag_positions.h"

#include "image/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zentrel {
namespace {

size_t NextTagPositionPlain(const ByteReader& bytes, size_t from, TagStarts starts) {
  for (size_t p = from; bytes.Has(p, 4); p += 16) {
    const uint16_t start = static_cast<uint16_t>(bytes.data()[p] | bytes.data()[p + 1] << 8);
    if (start == starts.first || start == starts.second) return p;
  }
  return bytes.size();
}

#if defined(__x86_64__)
// Eight positions a round, p to p + 112. Only the first two bytes of a position count,
// so four loads, each started 4 bytes earlier than the one before would be, bring two
// positions each into their own 32-bit lanes (0 and 4, 1 and 5, 2 and 6, 3 and 7); one
// blend of them holds all eight, and one pair of compares tests them.
__attribute__((target("avx2"))) size_t NextTagPositionAvx2(const ByteReader& bytes, size_t from, TagStarts starts) {
  const uint8_t* data = bytes.data();
  const size_t size = bytes.size();
  const __m256i first = _mm256_set1_epi16(static_cast<short>(starts.first));
  const __m256i second = _mm256_set1_epi16(static_cast<short>(starts.second));
  const __m256i startHalves = _mm256_set1_epi32(0xFFFF);  // the low 16 bits of each 32-bit lane
  size_t p = from;
  auto load = [&](size_t offset) __attribute__((target("avx2"))) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + offset));
  };
  // The loads of a round stay inside [p, p + 116), and every position of the round has
  // its four bytes before p + 128: the last whole round starts 128 bytes before the end.
  if (size - p >= 128) {
    for (const size_t lastRound = size - 128; p <= lastRound; p += 128) {
      const __m256i lanes0145 = _mm256_blend_epi32(load(0), load(32 - 4), 0x22);
      const __m256i lanes2367 = _mm256_blend_epi32(load(64 - 8), load(96 - 12), 0x88);
      const __m256i packed = _mm256_blend_epi32(lanes0145, lanes2367, 0xCC);
      const __m256i found = _mm256_or_si256(_mm256_cmpeq_epi16(packed, first), _mm256_cmpeq_epi16(packed, second));
      if (!_mm256_testz_si256(found, startHalves)) break;  // the plain loop finds which one
    }
  }
  return NextTagPositionPlain(bytes, p, starts);
}
#endif

}  // namespace

size_t NextTagPosition(const ByteReader& bytes, size_t from, TagStarts starts) {
  if (from >= bytes.size()) return bytes.size();
#if defined(__x86_64__)
  if (HasAvx2()) return NextTagPositionAvx2(bytes, from, starts);
#endif
  return NextTagPositionPlain(bytes, from, starts);
}

}  // namespace zentrel
