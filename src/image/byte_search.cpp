#include "image/byte_search.h"

#include <cstring>

#include "image/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zentrel {
namespace {

// From `from` on, one candidate for the first byte at a time: memchr finds each.
std::optional<size_t> FindFirstPlain(const uint8_t* data, size_t size, std::string_view needle, size_t from) {
  const auto first = static_cast<unsigned char>(needle[0]);
  const size_t rest = needle.size() - 1;
  // The last offset at which the whole needle still fits.
  const size_t lastStart = size - needle.size();
  size_t offset = from;
  while (offset <= lastStart) {
    const void* hit = std::memchr(data + offset, first, lastStart - offset + 1);
    if (!hit) return std::nullopt;
    offset = static_cast<size_t>(static_cast<const uint8_t*>(hit) - data);
    if (rest == 0 || std::memcmp(data + offset + 1, needle.data() + 1, rest) == 0) return offset;
    ++offset;
  }
  return std::nullopt;
}

#if defined(__x86_64__)
// 64 starts a round: a start is a candidate where the first byte stands at it and the
// last byte at start + last; candidates are checked whole. Needles of two bytes or more.
__attribute__((target("avx2"))) std::optional<size_t> FindFirstAvx2(const uint8_t* data, size_t size,
                                                                     std::string_view needle) {
  const size_t last = needle.size() - 1;
  const __m256i wantFirst = _mm256_set1_epi8(needle.front());
  const __m256i wantLast = _mm256_set1_epi8(needle.back());
  auto candidates = [&](size_t at) __attribute__((target("avx2"))) {
    const __m256i firsts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
    const __m256i lasts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at + last));
    return _mm256_and_si256(_mm256_cmpeq_epi8(firsts, wantFirst), _mm256_cmpeq_epi8(lasts, wantLast));
  };
  size_t i = 0;
  // The loads of a round reach i + 63 + last: all inside, and every start of the round
  // leaves room for the whole needle.
  while (size - i >= 64 + last) {
    const __m256i c0 = candidates(i), c1 = candidates(i + 32);
    const __m256i any = _mm256_or_si256(c0, c1);
    if (!_mm256_testz_si256(any, any)) {
      uint64_t mask = static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(c0))) |
                      static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(c1))) << 32;
      for (; mask != 0; mask &= mask - 1) {
        const size_t at = i + static_cast<size_t>(__builtin_ctzll(mask));
        if (std::memcmp(data + at + 1, needle.data() + 1, last - 1) == 0) return at;
      }
    }
    i += 64;
  }
  return FindFirstPlain(data, size, needle, i);
}
#endif

}  // namespace

std::optional<size_t> FindFirst(const uint8_t* data, size_t size, std::string_view needle) {
  if (!data || needle.empty() || needle.size() > size) return std::nullopt;
#if defined(__x86_64__)
  if (needle.size() >= 2 && HasAvx2()) return FindFirstAvx2(data, size, needle);
#endif
  return FindFirstPlain(data, size, needle, 0);
}

}  // namespace zentrel
