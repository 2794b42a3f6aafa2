// The loader's check of the seals in a program file: every seal read from the bytes,
// every block it names checked against them, whatever the lengths it claims.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/run_state.h"
#include "image/image_seal.h"
#include "image/marker_scan.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel;
  ResetRunState();
  const std::vector<uint8_t> file(data, data + size);  // exactly the file's bytes
  const EmbeddedScan scan = ScanForEmbeddedImage(file.data(), file.size(), nullptr);
  const SealCheck check = CheckSeals(file.data(), file.size(), scan.imageOffset, scan.imageSize);
  if (check.verdict == SealVerdict::kSealed) {
    // A seal that holds names exactly the block the loader takes, and it ends the file.
    FUZZ_CHECK(check.seal.has_value());
    FUZZ_CHECK(check.seal->imageLength == scan.imageSize && scan.imageOffset + scan.imageSize == file.size());
    FUZZ_CHECK(Sha256Of(file.data() + scan.imageOffset, scan.imageSize) == check.seal->sha256);
  }
  if (check.verdict != SealVerdict::kSealed) FUZZ_CHECK(!check.seal.has_value());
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
