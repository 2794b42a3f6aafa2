#include "image/seal_check.h"

#include "platform/trust/sha256.h"

namespace zentrel {
namespace {

using platform::SignatureScheme;

struct Block {
  size_t marker;  // where its marker line starts
  size_t imageOffset;
  size_t imageSize;
};

// The bytes the seal's digest covers: from the marker line on for the seals written now,
// the image alone for the first ones.
size_t DigestStart(const ImageSeal& seal, size_t marker) {
  return seal.version == kSealVersion ? marker : marker + kMarkerLineLength + seal.headerLength;
}

bool SchemeFits(const ImageSeal& seal) {
  if (seal.version == kFirstSealVersion) return true;
  return seal.scheme == SignatureScheme::kNone || seal.scheme == SignatureScheme::kEcdsaP256Sha256;
}

// The signature of a sealed block, given that its digest holds.
SealVerdict SignatureVerdict(const ImageSeal& seal, const uint8_t* bytes, const Block& block, std::string* reason) {
  if (!seal.IsSigned()) return SealVerdict::kSealed;
  std::vector<uint8_t> record;
  std::span<const uint8_t> message;
  if (seal.version == kSealVersion) {
    record = EncodeSeal(seal);
    message = std::span<const uint8_t>(record.data(), kSealSignedLength);
  } else {
    // The first seals signed the header and the image, which stand together.
    const size_t headerAt = block.marker + kMarkerLineLength;
    message = std::span<const uint8_t>(bytes + headerAt, seal.headerLength + seal.imageLength);
  }
  switch (platform::CheckSignature(seal.Key(), message, seal.signature, reason)) {
    case platform::SignatureCheck::kHolds: return SealVerdict::kSealed;
    case platform::SignatureCheck::kUncheckable: return SealVerdict::kUncheckable;
    case platform::SignatureCheck::kFails: break;
  }
  return SealVerdict::kDamaged;
}

SealVerdict BlockVerdict(const ImageSeal& seal, const uint8_t* bytes, size_t n, const Block& block,
                         std::span<const uint8_t>* alongside, SealCheck* check) {
  const size_t imageAt = block.marker + kMarkerLineLength + seal.headerLength;
  // The seal names the block the loader takes, and that block ends the file.
  if (!SchemeFits(seal) || (seal.headerLength != 0 && seal.headerLength != kHeaderLength)) {
    return SealVerdict::kDamaged;
  }
  if (imageAt != block.imageOffset || seal.imageLength != block.imageSize || imageAt > n ||
      n - imageAt != seal.imageLength) {
    return SealVerdict::kDamaged;
  }
  const size_t start = DigestStart(seal, block.marker);
  check->digestOffset = start;
  check->digestLength = n - start;
  std::array<uint8_t, 32> digest;
  if (!alongside->empty()) {
    const std::array<platform::Sha256Digest, 2> pair =
        platform::Sha256Pair(bytes + start, n - start, alongside->data(), alongside->size());
    digest = pair[0];
    check->alongsideDigest = pair[1];
    *alongside = {};  // taken once
  } else {
    digest = platform::Sha256(bytes + start, n - start);
  }
  if (digest != seal.sha256) return SealVerdict::kDamaged;
  return SignatureVerdict(seal, bytes, block, &check->reason);
}

}  // namespace

SealCheck CheckSeals(const uint8_t* bytes, size_t n, const EmbeddedScan& scan, std::span<const uint8_t> alongside) {
  SealCheck check;
  if (bytes == nullptr) return check;
  // A seal can end only where a marker line starts, and the scan has every such place: the
  // starts its rule steps over lie 4 to 10 bytes into a marker or its first half, so the
  // four bytes before them are never the seal's closing "Z!IE".
  for (const size_t at : scan.markerOffsets) {
    const SealAt found = ReadSealEndingAt(bytes, n, at);
    if (found.shape == SealShape::kNone) continue;
    const SealVerdict verdict =
        found.shape == SealShape::kDamaged
            ? SealVerdict::kDamaged
            : BlockVerdict(*found.seal, bytes, n, {at, scan.imageOffset, scan.imageSize}, &alongside, &check);
    if (verdict != SealVerdict::kSealed) {
      check.verdict = verdict;
      check.seal.reset();
      return check;
    }
    check.verdict = SealVerdict::kSealed;
    check.seal = found.seal;
  }
  return check;
}

size_t SealedBlockStart(const uint8_t* bytes, size_t n, const EmbeddedScan& scan) {
  if (!scan.markerFound || scan.markerOffsets.empty()) return 0;
  const size_t marker = scan.markerOffsets.back();
  const SealAt found = ReadSealEndingAt(bytes, n, marker);
  if (found.shape != SealShape::kSeal || !found.seal) return marker;
  const size_t length = SealLengthOf(found.seal->version);
  return length <= marker ? marker - length : marker;
}

const char* DigestCoverage(uint32_t version) {
  return version == kSealVersion ? "the marker line, the header with its option string, and the image"
                                 : "the image alone";
}

}  // namespace zentrel
