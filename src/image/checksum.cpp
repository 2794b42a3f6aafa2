#include "image/checksum.h"

#include "image/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zentrel {
namespace {

// A 32-bit sum wraps at a multiple of 65536, so its low 16 bits stay the wanted sum.
uint32_t SumPlain(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  return sum;
}

#if defined(__x86_64__)
// psadbw adds 8 bytes at once into a 64-bit lane: 128 bytes a round, in four sums
// that do not wait for each other.
__attribute__((target("avx2"))) uint32_t SumAvx2(const uint8_t* data, size_t size) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i sums[4] = {zero, zero, zero, zero};
  size_t i = 0;
  for (; size - i >= 128; i += 128) {
    for (int k = 0; k < 4; ++k) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32 * k));
      sums[k] = _mm256_add_epi64(sums[k], _mm256_sad_epu8(bytes, zero));
    }
  }
  const __m256i total = _mm256_add_epi64(_mm256_add_epi64(sums[0], sums[1]), _mm256_add_epi64(sums[2], sums[3]));
  alignas(32) uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), total);
  const uint64_t wide = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  return static_cast<uint32_t>(wide) + SumPlain(data + i, size - i);
}
#endif

}  // namespace

uint16_t SumBytes(const uint8_t* data, size_t size) {
  if (!data) return 0;
#if defined(__x86_64__)
  if (HasAvx2()) return static_cast<uint16_t>(SumAvx2(data, size));
#endif
  return static_cast<uint16_t>(SumPlain(data, size));
}

int ComputeChecksum(BiosImage& record) {
  record.checksum = SumBytes(record.data, record.size);
  return 1;
}

}  // namespace zentrel
