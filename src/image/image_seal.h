// The seal of an image block: a record just in front of the block's marker line. A
// loader that knows no seal reads it as the last bytes of the program before the block,
// and so takes the block exactly as before (the marker line, the "Z!SH" header with its
// option string, the image to the end of the file).
//
// The seal written now (version 2), 185 bytes, numbers little-endian:
//   offset  size  field
//        0     4  "Z!IS"
//        4     4  version: 2
//        8     4  scheme: 0 unsigned, 2 ECDSA P-256 with SHA-256
//       12     4  header length (0 or 38)
//       16     4  image length
//       20    32  SHA-256 of the block: the marker line, the header with its option
//                 string, and the image
//       52    65  public key, the uncompressed point (0x04, X, Y); zero when unsigned
//      117    64  signature r||s over bytes 0 to 116 of this record; zero when unsigned
//      181     4  "Z!IE"
//
// The first seals (version 1), 148 bytes, are still read:
//        0     4  "Z!IS"
//        4     4  flags: bit 0 signed (Ed25519)
//        8     4  header length (0 or 38)
//       12     4  image length
//       16    32  SHA-256 of the image alone
//       48    32  Ed25519 public key (zero when unsigned)
//       80    64  Ed25519 signature over the header and the image (zero when unsigned)
//      144     4  "Z!IE"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/trust/key_files.h"
#include "platform/trust/signature_scheme.h"
#include "platform/trust/signatures.h"

namespace zentrel {

constexpr uint32_t kFirstSealVersion = 1;
constexpr uint32_t kSealVersion = 2;
constexpr size_t kFirstSealLength = 148;
constexpr size_t kSealLength = 185;
constexpr size_t kSealSignedLength = 117;  // the bytes of a version 2 seal its signature covers

struct ImageSeal {
  uint32_t version = kSealVersion;
  platform::SignatureScheme scheme = platform::SignatureScheme::kNone;
  uint32_t headerLength = 0;
  uint32_t imageLength = 0;
  std::array<uint8_t, 32> sha256{};
  std::vector<uint8_t> publicKey;  // empty when unsigned
  platform::Signature signature{};

  bool IsSigned() const { return scheme != platform::SignatureScheme::kNone; }
  platform::PublicKey Key() const { return {scheme, publicKey}; }
};

size_t SealLengthOf(uint32_t version);  // 0 for a version this program does not know

// Either version's bytes (the first for the tests of programs made before).
std::vector<uint8_t> EncodeSeal(const ImageSeal& seal);

// What lies in front of a marker line at `end`:
enum class SealShape {
  kNone,     // nothing like a seal
  kSeal,     // a whole seal of a known version (`seal`)
  kDamaged,  // a seal's tag, or a seal-shaped record, that is no whole seal
};
struct SealAt {
  SealShape shape = SealShape::kNone;
  std::optional<ImageSeal> seal;
};
SealAt ReadSealEndingAt(const uint8_t* bytes, size_t n, size_t end);
// The whole seal ending there, of either version; none for anything else.
std::optional<ImageSeal> DecodeSealEndingAt(const uint8_t* bytes, size_t n, size_t end);

std::array<uint8_t, 32> Sha256Of(const uint8_t* bytes, size_t n);

// Signs a version 2 seal whose other fields are filled: sets the scheme, the public
// key and the signature, and checks the signature before it returns.
bool SignSeal(ImageSeal* seal, const platform::SigningKey& key, std::string* error);

}  // namespace zentrel
