#include "image/marker_scan.h"

#include <string_view>

#include "image/byte_reader.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ZENTREL_SCAN_X86 1
#endif

namespace zentrel {
namespace {

constexpr std::string_view kFirstHalf(kMarkerFirstHalf, kMarkerHalfLength);
constexpr std::string_view kSecondHalf(kMarkerSecondHalf, kMarkerHalfLength);
constexpr std::string_view kTag(kHeaderTag, kHeaderTagLength);

// The first offset from `from` on where the first half's first two bytes stand side by
// side, or n when there is none. A program's code holds the first byte alone every few
// hundred bytes; the pair is rare, so the scan stops only where a marker may begin
// and keeps close to the speed of one memchr pass.
size_t NextCandidateBaseline(const uint8_t* bytes, size_t from, size_t n) {
  const auto first = static_cast<uint8_t>(kFirstHalf[0]);
  const auto second = static_cast<uint8_t>(kFirstHalf[1]);
  size_t i = from;
#if defined(ZENTREL_SCAN_X86)
  const __m128i wantFirst = _mm_set1_epi8(static_cast<char>(first));
  const __m128i wantSecond = _mm_set1_epi8(static_cast<char>(second));
  auto pairs = [&](size_t at) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 1));
    return _mm_and_si128(_mm_cmpeq_epi8(here, wantFirst), _mm_cmpeq_epi8(next, wantSecond));
  };
  // 64 positions a round; the last load ends at i + 65, which is still below n.
  while (i < n && n - i > 64) {
    const __m128i p0 = pairs(i), p1 = pairs(i + 16), p2 = pairs(i + 32), p3 = pairs(i + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(p0, p1), _mm_or_si128(p2, p3))) != 0) {
      const uint64_t mask = static_cast<uint64_t>(_mm_movemask_epi8(p0)) |
                            static_cast<uint64_t>(_mm_movemask_epi8(p1)) << 16 |
                            static_cast<uint64_t>(_mm_movemask_epi8(p2)) << 32 |
                            static_cast<uint64_t>(_mm_movemask_epi8(p3)) << 48;
      return i + static_cast<size_t>(__builtin_ctzll(mask));
    }
    i += 64;
  }
#endif
  for (; i + 1 < n; ++i) {
    if (bytes[i] == first && bytes[i + 1] == second) return i;
  }
  return n;
}

#if defined(ZENTREL_SCAN_X86)
// The same with 32 positions a compare, where the processor has them.
__attribute__((target("avx2"))) size_t NextCandidateAvx2(const uint8_t* bytes, size_t from, size_t n) {
  const __m256i wantFirst = _mm256_set1_epi8(kFirstHalf[0]);
  const __m256i wantSecond = _mm256_set1_epi8(kFirstHalf[1]);
  auto pairs = [&](size_t at) __attribute__((target("avx2"))) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 1));
    return _mm256_and_si256(_mm256_cmpeq_epi8(here, wantFirst), _mm256_cmpeq_epi8(next, wantSecond));
  };
  size_t i = from;
  // 64 positions a round; the last load ends at i + 65, which is still below n.
  while (i < n && n - i > 64) {
    const __m256i p0 = pairs(i), p1 = pairs(i + 32);
    if (!_mm256_testz_si256(_mm256_or_si256(p0, p1), _mm256_or_si256(p0, p1))) {
      const uint64_t mask = static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(p0))) |
                            static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(p1))) << 32;
      return i + static_cast<size_t>(__builtin_ctzll(mask));
    }
    i += 64;
  }
  return NextCandidateBaseline(bytes, i, n);
}
#endif

using CandidateSearch = size_t (*)(const uint8_t*, size_t, size_t);

CandidateSearch ChooseCandidateSearch() {
#if defined(ZENTREL_SCAN_X86)
  if (__builtin_cpu_supports("avx2")) return NextCandidateAvx2;
#endif
  return NextCandidateBaseline;
}

size_t NextCandidate(const uint8_t* bytes, size_t from, size_t n) {
  static const CandidateSearch search = ChooseCandidateSearch();
  return search(bytes, from, n);
}

// The header tag, or as much of it as the bytes left hold: a tag cut off by the end
// of the data still marks a header that was not wholly read.
bool StartsHeader(const ByteReader& reader, size_t at) {
  const size_t left = reader.size() - at;
  if (left == 0) return false;
  return reader.Matches(at, kTag.substr(0, left < kTag.size() ? left : kTag.size()));
}

}  // namespace

EmbeddedScan ScanForEmbeddedImage(const uint8_t* bytes, size_t n,
                                  const std::function<void(const char* options)>& applyOptions) {
  if (bytes == nullptr) return EmbeddedScan{};
  const ByteReader reader(bytes, n);
  EmbeddedScan result;
  result.imageSize = n;

  // A position where the first half does not stand cannot start a marker, so the scan
  // jumps from one candidate to the next; where the rule moves on after a match (5
  // bytes past a lone first half, 11 past a whole marker) is kept exactly.
  size_t i = 0;
  while (i < n) {
    i = NextCandidate(bytes, i, n);
    if (i >= n) break;
    if (!reader.Matches(i, kFirstHalf)) {
      ++i;
      continue;
    }
    i += kMarkerHalfLength;
    if (reader.Matches(i, kSecondHalf)) {
      result.markerOffsets.push_back(i - kMarkerHalfLength);
      i += kMarkerLineLength - kMarkerHalfLength;  // past CR LF, which are not examined
      result.markerFound = true;
      if (i > n) {
        result.imageOffset = n;  // marker line cut short
        result.imageSize = 0;
      } else if (StartsHeader(reader, i)) {
        if (reader.Has(i, kHeaderLength)) {
          const uint8_t* options = reader.Span(i + kHeaderTagLength, kOptionStringLength);
          if (applyOptions) applyOptions(reinterpret_cast<const char*>(options));
          result.imageOffset = i + kHeaderLength;
          result.imageSize = n - i - kHeaderLength;
        } else {
          result.imageOffset = n;  // header cut short
          result.imageSize = 0;
        }
      } else {
        result.imageOffset = i;
        result.imageSize = n - i;
      }
    }
    ++i;
  }
  return result;
}

}  // namespace zentrel
