// The check of the seals in a program file, given the loader's scan of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image/image_seal.h"
#include "image/marker_scan.h"

namespace zentrel {

enum class SealVerdict {
  kUnsealed,     // no block carries anything like a seal
  kSealed,       // digest (and signature, when signed) hold
  kDamaged,      // a seal or its remains whose digest or signature does not hold, or a
                 // sealed block that does not end the file (something was appended)
  kUncheckable,  // signed by a scheme this system cannot check (`reason` says why)
};

struct SealCheck {
  SealVerdict verdict = SealVerdict::kUnsealed;
  std::optional<ImageSeal> seal;  // the seal of the block the loader takes
  std::string reason;             // for kUncheckable
  // Where the digest of the seal starts and how many bytes it covers.
  size_t digestOffset = 0;
  size_t digestLength = 0;
  // The digest of the bytes asked for alongside, taken beside a sealed block's: none
  // when no block's digest was taken.
  std::optional<std::array<uint8_t, 32>> alongsideDigest;
};

// Checks every seal in the n bytes of a program file, given the loader's scan of them:
// where it found the image and every marker line it matched. The digest of `alongside`
// (bytes the caller needs the digest of anyway) is taken beside the first block's, two
// at little more than the cost of one.
SealCheck CheckSeals(const uint8_t* bytes, size_t n, const EmbeddedScan& scan,
                     std::span<const uint8_t> alongside = {});

// Where the block the loader takes begins in the n bytes of a program file: at its seal,
// or at its marker line when it has none; 0 for a file without a block (a plain image
// is all of it). The bytes from there to the end are what the block's seal vouches for.
size_t SealedBlockStart(const uint8_t* bytes, size_t n, const EmbeddedScan& scan);

// What a seal of that version covers, in words.
const char* DigestCoverage(uint32_t version);

}  // namespace zentrel
