#include "image/marker_scan.h"

#include <optional>
#include <string_view>

#include "image/byte_reader.h"
#include "image/byte_search.h"

namespace zentrel {
namespace {

constexpr std::string_view kFirstHalf(kMarkerFirstHalf, kMarkerHalfLength);
constexpr std::string_view kSecondHalf(kMarkerSecondHalf, kMarkerHalfLength);
constexpr std::string_view kTag(kHeaderTag, kHeaderTagLength);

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
  // jumps from one first half to the next; where the rule moves on after a match (5
  // bytes past a lone first half, 11 past a whole marker) is kept exactly.
  size_t i = 0;
  while (i < n) {
    const std::optional<size_t> found = FindFirst(bytes + i, n - i, kFirstHalf);
    if (!found) break;
    i += *found + kMarkerHalfLength;
    if (reader.Matches(i, kSecondHalf)) {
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
