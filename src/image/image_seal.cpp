#include "image/image_seal.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "image/byte_reader.h"
#include "image/marker_scan.h"
#include "platform/trust/sha256.h"
#include "platform/trust/signature_library.h"

namespace zentrel {
namespace {

constexpr std::string_view kStartTag = "Z!IS";
constexpr std::string_view kEndTag = "Z!IE";
constexpr uint32_t kSignedFlag = 0x1;

using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using ContextPointer = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using platform::SignatureFunctions;

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

KeyPointer ReadPem(const SignatureFunctions& crypto, const std::string& pem, bool privateKey) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(crypto.bioNewMemBuf(pem.data(), static_cast<int>(pem.size())),
                                                crypto.bioFree);
  if (!bio) return KeyPointer(nullptr, crypto.keyFree);
  EVP_PKEY* key = privateKey ? crypto.readPrivateKey(bio.get(), nullptr, nullptr, nullptr)
                             : crypto.readPublicKey(bio.get(), nullptr, nullptr, nullptr);
  return KeyPointer(key, crypto.keyFree);
}

std::vector<uint8_t> Message(const uint8_t* header, size_t headerLength, const uint8_t* image, size_t imageLength) {
  std::vector<uint8_t> message(header, header + headerLength);
  message.insert(message.end(), image, image + imageLength);
  return message;
}

// The block behind the marker that stands at `marker`, checked against its seal.
bool BlockHolds(const ImageSeal& seal, const uint8_t* bytes, size_t n, size_t marker, size_t imageOffset,
                size_t imageSize, std::span<const uint8_t>* alongside,
                std::optional<std::array<uint8_t, 32>>* alongsideDigest) {
  const size_t headerAt = marker + kMarkerLineLength;
  const size_t imageAt = headerAt + seal.headerLength;
  // The seal names the block the loader takes, and that block ends the file.
  if (seal.headerLength != 0 && seal.headerLength != kHeaderLength) return false;
  if (imageAt != imageOffset || seal.imageLength != imageSize || imageAt > n || n - imageAt != seal.imageLength) {
    return false;
  }
  std::array<uint8_t, 32> digest;
  if (!alongside->empty()) {
    const std::array<platform::Sha256Digest, 2> pair =
        platform::Sha256Pair(bytes + imageAt, seal.imageLength, alongside->data(), alongside->size());
    digest = pair[0];
    *alongsideDigest = pair[1];
    *alongside = {};  // taken once
  } else {
    digest = Sha256Of(bytes + imageAt, seal.imageLength);
  }
  if (digest != seal.sha256) return false;
  return !seal.isSigned || SignatureHolds(seal, bytes + headerAt, bytes + imageAt);
}

}  // namespace

std::vector<uint8_t> EncodeSeal(const ImageSeal& seal) {
  std::vector<uint8_t> out(kStartTag.begin(), kStartTag.end());
  PutU32(out, seal.isSigned ? kSignedFlag : 0);
  PutU32(out, seal.headerLength);
  PutU32(out, seal.imageLength);
  out.insert(out.end(), seal.sha256.begin(), seal.sha256.end());
  out.insert(out.end(), seal.publicKey.begin(), seal.publicKey.end());
  out.insert(out.end(), seal.signature.begin(), seal.signature.end());
  out.insert(out.end(), kEndTag.begin(), kEndTag.end());
  return out;
}

std::optional<ImageSeal> DecodeSealEndingAt(const uint8_t* bytes, size_t n, size_t end) {
  if (bytes == nullptr || end > n || end < kSealLength) return std::nullopt;
  const ByteReader reader(bytes, n);
  const size_t start = end - kSealLength;
  if (!reader.Matches(start, kStartTag) || !reader.Matches(end - kEndTag.size(), kEndTag)) return std::nullopt;
  ImageSeal seal;
  seal.isSigned = (reader.LoadU32(start + 4) & kSignedFlag) != 0;
  seal.headerLength = reader.LoadU32(start + 8);
  seal.imageLength = reader.LoadU32(start + 12);
  std::memcpy(seal.sha256.data(), reader.Span(start + 16, 32), 32);
  std::memcpy(seal.publicKey.data(), reader.Span(start + 48, 32), 32);
  std::memcpy(seal.signature.data(), reader.Span(start + 80, 64), 64);
  return seal;
}

std::array<uint8_t, 32> Sha256Of(const uint8_t* bytes, size_t n) { return platform::Sha256(bytes, n); }

bool SignSeal(ImageSeal* seal, const std::string& privateKeyPem, const uint8_t* header, size_t headerLength,
              const uint8_t* image, size_t imageLength, std::string* error) {
  const SignatureFunctions* crypto = platform::Signatures();
  if (crypto == nullptr) {
    *error = "the crypto library (libcrypto) cannot be loaded: nothing can be signed";
    return false;
  }
  const KeyPointer key = ReadPem(*crypto, privateKeyPem, true);
  if (!key || crypto->keyId(key.get()) != EVP_PKEY_ED25519) {
    *error = "the signing key is not an Ed25519 private key in PEM form (openssl genpkey -algorithm ed25519)";
    return false;
  }
  size_t publicLength = seal->publicKey.size();
  if (crypto->rawPublicKey(key.get(), seal->publicKey.data(), &publicLength) != 1) {
    *error = "cannot read the public half of the signing key";
    return false;
  }
  const std::vector<uint8_t> message = Message(header, headerLength, image, imageLength);
  ContextPointer context(crypto->contextNew(), crypto->contextFree);
  size_t signatureLength = seal->signature.size();
  if (!context || crypto->signInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      crypto->sign(context.get(), seal->signature.data(), &signatureLength, message.data(), message.size()) != 1) {
    *error = "signing failed";
    return false;
  }
  seal->isSigned = true;
  return true;
}

bool SignatureHolds(const ImageSeal& seal, const uint8_t* header, const uint8_t* image) {
  const SignatureFunctions* crypto = platform::Signatures();
  if (crypto == nullptr) return false;
  const KeyPointer key(
      crypto->newRawPublicKey(EVP_PKEY_ED25519, nullptr, seal.publicKey.data(), seal.publicKey.size()),
      crypto->keyFree);
  if (!key) return false;
  const std::vector<uint8_t> message = Message(header, seal.headerLength, image, seal.imageLength);
  ContextPointer context(crypto->contextNew(), crypto->contextFree);
  return context && crypto->verifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         crypto->verify(context.get(), seal.signature.data(), seal.signature.size(), message.data(),
                        message.size()) == 1;
}

std::optional<std::array<uint8_t, 32>> Ed25519PublicKey(const std::string& publicKeyPem) {
  const SignatureFunctions* crypto = platform::Signatures();
  if (crypto == nullptr) return std::nullopt;
  const KeyPointer key = ReadPem(*crypto, publicKeyPem, false);
  if (!key || crypto->keyId(key.get()) != EVP_PKEY_ED25519) return std::nullopt;
  std::array<uint8_t, 32> raw{};
  size_t length = raw.size();
  if (crypto->rawPublicKey(key.get(), raw.data(), &length) != 1 || length != raw.size()) return std::nullopt;
  return raw;
}

SealCheck CheckSeals(const uint8_t* bytes, size_t n, const EmbeddedScan& scan, std::span<const uint8_t> alongside) {
  SealCheck check;
  if (bytes == nullptr) return check;
  std::optional<std::array<uint8_t, 32>> alongsideDigest;
  // A seal can end only where a marker line starts, and the scan has every such place: the
  // starts its rule steps over lie 4 to 10 bytes into a marker or its first half, so the
  // four bytes before them are never the seal's closing "Z!IE".
  for (const size_t at : scan.markerOffsets) {
    const std::optional<ImageSeal> seal = DecodeSealEndingAt(bytes, n, at);
    if (!seal) continue;
    if (!BlockHolds(*seal, bytes, n, at, scan.imageOffset, scan.imageSize, &alongside, &alongsideDigest)) {
      check.verdict = SealVerdict::kDamaged;
      check.seal.reset();
      check.alongsideDigest = alongsideDigest;
      return check;
    }
    check.verdict = SealVerdict::kSealed;
    check.seal = seal;
  }
  check.alongsideDigest = alongsideDigest;
  return check;
}

bool SignedByOneOf(const SealCheck& check, const std::vector<std::string>& publicKeysPem) {
  if (check.verdict != SealVerdict::kSealed || !check.seal || !check.seal->isSigned) return false;
  for (const std::string& pem : publicKeysPem) {
    if (Ed25519PublicKey(pem) == check.seal->publicKey) return true;
  }
  return false;
}

}  // namespace zentrel
