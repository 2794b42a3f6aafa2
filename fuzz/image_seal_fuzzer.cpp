// The loader's check of the seals in a program file: every seal read from the bytes, of
// either version, every block it names checked against them, whatever the lengths and
// schemes it claims; and the record's own reading, wherever it ends.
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
#include "image/seal_check.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel;
  ResetRunState();
  const std::vector<uint8_t> file(data, data + size);  // exactly the file's bytes
  const EmbeddedScan scan = ScanForEmbeddedImage(file.data(), file.size(), nullptr);
  const SealCheck check = CheckSeals(file.data(), file.size(), scan);
  if (check.verdict == SealVerdict::kSealed) {
    // A seal that holds names exactly the block the loader takes, and it ends the file;
    // its digest covers from the marker line (the image alone for the first seals) on.
    FUZZ_CHECK(check.seal.has_value());
    FUZZ_CHECK(check.seal->imageLength == scan.imageSize && scan.imageOffset + scan.imageSize == file.size());
    const size_t expectedStart = check.seal->version == kSealVersion
                                     ? scan.imageOffset - check.seal->headerLength - kMarkerLineLength
                                     : scan.imageOffset;
    FUZZ_CHECK(check.digestOffset == expectedStart && check.digestOffset + check.digestLength == file.size());
    FUZZ_CHECK(Sha256Of(file.data() + check.digestOffset, check.digestLength) == check.seal->sha256);
    FUZZ_CHECK(!check.seal->IsSigned() || check.seal->publicKey.size() == (check.seal->version == kSealVersion
                                                                               ? platform::kP256PointLength
                                                                               : platform::kEd25519KeyLength));
  }
  if (check.verdict != SealVerdict::kSealed) FUZZ_CHECK(!check.seal.has_value());
  FUZZ_CHECK(check.verdict == SealVerdict::kUncheckable || check.reason.empty());
  FUZZ_CHECK(!check.alongsideDigest.has_value());  // nothing was asked for alongside
  // Bytes digested alongside (here the file's first half) get their own digest, and the
  // verdict stays the same.
  const std::span<const uint8_t> half(file.data(), file.size() / 2);
  const SealCheck paired = CheckSeals(file.data(), file.size(), scan, half);
  FUZZ_CHECK(paired.verdict == check.verdict);
  if (paired.alongsideDigest) FUZZ_CHECK(*paired.alongsideDigest == Sha256Of(half.data(), half.size()));
  // The check looks only at the markers the scan matched: a seal, or what is left of
  // one, ending before any other place the marker stands would go unchecked.
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  const std::string marker = std::string(kMarkerFirstHalf) + kMarkerSecondHalf;
  for (size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
    if (ReadSealEndingAt(file.data(), file.size(), at).shape == SealShape::kSeal) {
      FUZZ_CHECK(std::find(scan.markerOffsets.begin(), scan.markerOffsets.end(), at) != scan.markerOffsets.end());
    }
  }
  // Where the file's last marker the scan matched has anything like a seal before it,
  // the loader never takes the block as unsealed.
  if (!scan.markerOffsets.empty() &&
      ReadSealEndingAt(file.data(), file.size(), scan.markerOffsets.back()).shape != SealShape::kNone) {
    FUZZ_CHECK(check.verdict != SealVerdict::kUnsealed);
  }
  // A whole seal read anywhere has its version's length, and its encoding reads back the same.
  for (size_t end = 0; end <= file.size() && end < kSealLength + 64; ++end) {
    const SealAt found = ReadSealEndingAt(file.data(), file.size(), end);
    FUZZ_CHECK((found.shape == SealShape::kSeal) == found.seal.has_value());
    if (!found.seal) continue;
    const std::vector<uint8_t> encoded = EncodeSeal(*found.seal);
    FUZZ_CHECK(encoded.size() == SealLengthOf(found.seal->version));
    const std::optional<ImageSeal> again = DecodeSealEndingAt(encoded.data(), encoded.size(), encoded.size());
    FUZZ_CHECK(again && again->version == found.seal->version && again->scheme == found.seal->scheme &&
               again->sha256 == found.seal->sha256 && again->publicKey == found.seal->publicKey &&
               again->signature == found.seal->signature);
  }
  ResetRunState();
  return 0;
}
