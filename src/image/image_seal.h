// The seal of an image block: a record just in front of the block's marker line that
// carries the SHA-256 of the image and, when signed, an Ed25519 signature over the header
// and the image with the signer's public key. A loader that knows no seal reads the
// record as the last bytes of the program before the block, and so takes the block
// exactly as before.
//
//   offset  size  field
//        0     4  "Z!IS"
//        4     4  flags, little-endian: bit 0 signed
//        8     4  header length (0 or 38), little-endian
//       12     4  image length, little-endian
//       16    32  SHA-256 of the image
//       48    32  Ed25519 public key (zero when unsigned)
//       80    64  Ed25519 signature over header and image (zero when unsigned)
//      144     4  "Z!IE"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/marker_scan.h"

namespace zentrel {

constexpr size_t kSealLength = 148;

struct ImageSeal {
  bool isSigned = false;
  uint32_t headerLength = 0;
  uint32_t imageLength = 0;
  std::array<uint8_t, 32> sha256{};
  std::array<uint8_t, 32> publicKey{};
  std::array<uint8_t, 64> signature{};
};

std::vector<uint8_t> EncodeSeal(const ImageSeal& seal);
// The seal whose last byte is bytes[end - 1]; none when the bytes there are no seal.
std::optional<ImageSeal> DecodeSealEndingAt(const uint8_t* bytes, size_t n, size_t end);

std::array<uint8_t, 32> Sha256Of(const uint8_t* bytes, size_t n);

// Signs header + image with an Ed25519 private key in PEM form; fills isSigned,
// publicKey and signature. False with a message for a key that is not Ed25519.
bool SignSeal(ImageSeal* seal, const std::string& privateKeyPem, const uint8_t* header, size_t headerLength,
              const uint8_t* image, size_t imageLength, std::string* error);
bool SignatureHolds(const ImageSeal& seal, const uint8_t* header, const uint8_t* image);
// The raw 32 bytes of an Ed25519 public key in PEM form; none for anything else.
std::optional<std::array<uint8_t, 32>> Ed25519PublicKey(const std::string& publicKeyPem);

enum class SealVerdict {
  kUnsealed,     // the block carries no seal
  kSealed,       // digest (and signature, when signed) hold
  kDamaged,      // a seal whose digest or signature does not hold, or a sealed block
                 // that does not end the file (something was appended)
};

struct SealCheck {
  SealVerdict verdict = SealVerdict::kUnsealed;
  std::optional<ImageSeal> seal;  // the seal of the block the loader takes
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

// True when the block the loader takes is signed (and holds) by one of the public keys
// (PEM texts).
bool SignedByOneOf(const SealCheck& check, const std::vector<std::string>& publicKeysPem);

}  // namespace zentrel
