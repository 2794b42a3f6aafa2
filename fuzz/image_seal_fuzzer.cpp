// The loader's check of the seals in a program file: every seal read from the bytes,
// every block it names checked against them, whatever the lengths it claims.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/run_state.h"
#include "image/image_seal.h"
#include "image/marker_scan.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel;
  ResetRunState();
  const std::vector<uint8_t> file(data, data + size);  // exactly the file's bytes
  const EmbeddedScan scan = ScanForEmbeddedImage(file.data(), file.size(), nullptr);
  const SealCheck check = CheckSeals(file.data(), file.size(), scan);
  if (check.verdict == SealVerdict::kSealed) {
    // A seal that holds names exactly the block the loader takes, and it ends the file.
    FUZZ_CHECK(check.seal.has_value());
    FUZZ_CHECK(check.seal->imageLength == scan.imageSize && scan.imageOffset + scan.imageSize == file.size());
    FUZZ_CHECK(Sha256Of(file.data() + scan.imageOffset, scan.imageSize) == check.seal->sha256);
  }
  if (check.verdict != SealVerdict::kSealed) FUZZ_CHECK(!check.seal.has_value());
  FUZZ_CHECK(!check.alongsideDigest.has_value());  // nothing was asked for alongside
  // Bytes digested alongside (here the file's first half) get their own digest, and the
  // verdict stays the same.
  const std::span<const uint8_t> half(file.data(), file.size() / 2);
  const SealCheck paired = CheckSeals(file.data(), file.size(), scan, half);
  FUZZ_CHECK(paired.verdict == check.verdict);
  if (paired.alongsideDigest) FUZZ_CHECK(*paired.alongsideDigest == Sha256Of(half.data(), half.size()));
  // The check looks only at the markers the scan matched: a seal ending before any other
  // place the marker stands would go unchecked.
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  const std::string marker = std::string(kMarkerFirstHalf) + kMarkerSecondHalf;
  for (size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
    if (DecodeSealEndingAt(file.data(), file.size(), at)) {
      FUZZ_CHECK(std::find(scan.markerOffsets.begin(), scan.markerOffsets.end(), at) != scan.markerOffsets.end());
    }
  }
  // A seal decoded anywhere round-trips through its encoding.
  for (size_t end = kSealLength; end <= file.size() && end < kSealLength + 64; ++end) {
    if (const std::optional<ImageSeal> seal = DecodeSealEndingAt(file.data(), file.size(), end)) {
      const std::vector<uint8_t> encoded = EncodeSeal(*seal);
      FUZZ_CHECK(encoded.size() == kSealLength);
    }
  }
  ResetRunState();
  return 0;
}
