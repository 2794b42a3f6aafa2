/*
 * Reads and writes keys by comparing fixed DER prefixes byte for byte instead of parsing DER. Take
 * and TakeBytes move one offset through the input, and the readers accept a key only when its
 * pieces fill the input exactly. The PEM readers unwrap the base64 first and hand the bytes to the
 * DER readers. SpkiOf and Pkcs8Of put the same prefixes back around the raw key bytes.
 */
#include "platform/trust/key_files.h"

#include <algorithm>

#include "platform/trust/pem_block.h"

namespace zentrel::platform {
namespace {

using Bytes = std::vector<uint8_t>;

// The fixed DER around a P-256 or Ed25519 key, as openssl writes it.
constexpr uint8_t kP256Spki[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
                                 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
constexpr uint8_t kEd25519Spki[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
// This and kSec1Before each end right where the secret begins; kPointBefore leads to the point in
// both forms.
constexpr uint8_t kPkcs8Before[] = {0x30, 0x81, 0x87, 0x02, 0x01, 0x00, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86,
                                    0x48, 0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d,
                                    0x03, 0x01, 0x07, 0x04, 0x6d, 0x30, 0x6b, 0x02, 0x01, 0x01, 0x04, 0x20};
constexpr uint8_t kSec1Before[] = {0x30, 0x77, 0x02, 0x01, 0x01, 0x04, 0x20};
constexpr uint8_t kSec1Curve[] = {0xa0, 0x0a, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
constexpr uint8_t kPointBefore[] = {0xa1, 0x44, 0x03, 0x42, 0x00};

// True when der[*at...] starts with `part`; *at moves past it.
template <size_t N>
bool Take(std::span<const uint8_t> der, size_t* at, const uint8_t (&part)[N]) {
  // The length is tested before the compare, so std::equal never reads past der. A failed match
  // leaves *at alone, which lets a caller try another prefix from the same place.
  if (der.size() - *at < N || !std::equal(part, part + N, der.begin() + static_cast<std::ptrdiff_t>(*at))) {
    return false;
  }
  *at += N;
  return true;
}

template <size_t N>
bool TakeBytes(std::span<const uint8_t> der, size_t* at, std::array<uint8_t, N>* out) {
  if (der.size() - *at < N) return false;
  std::copy_n(der.begin() + static_cast<std::ptrdiff_t>(*at), N, out->begin());
  *at += N;
  return true;
}

// Secrets are zeroed through a pointer the compiler may not assume it can see past.
void Wipe(uint8_t* bytes, size_t length) {
  // Writes through a volatile pointer count as visible effects, so they are not dropped as dead
  // stores when the buffer is destroyed right after.
  volatile uint8_t* at = bytes;
  for (size_t i = 0; i < length; ++i) at[i] = 0;
}

template <size_t N>
Bytes Joined(const uint8_t (&prefix)[N], std::span<const uint8_t> rest) {
  Bytes out(prefix, prefix + N);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

}  // namespace

const char* SchemeName(SignatureScheme scheme) {
  switch (scheme) {
    case SignatureScheme::kEd25519: return "Ed25519";
    case SignatureScheme::kEcdsaP256Sha256: return "ECDSA P-256 with SHA-256";
    case SignatureScheme::kNone: break;
  }
  return "none";
}

std::optional<PublicKey> PublicKeyFromSpki(std::span<const uint8_t> der) {
  size_t at = 0;
  PublicKey key;
  // The exact length makes der[at] valid after the prefix and leaves no room for trailing bytes.
  // If only the 0x04 test fails, at has already moved, but the other form has a different length
  // and cannot match then.
  if (der.size() == sizeof kP256Spki + kP256PointLength && Take(der, &at, kP256Spki) && der[at] == 0x04) {
    key.scheme = SignatureScheme::kEcdsaP256Sha256;
  } else if (der.size() == sizeof kEd25519Spki + kEd25519KeyLength && Take(der, &at, kEd25519Spki)) {
    key.scheme = SignatureScheme::kEd25519;
  } else {
    return std::nullopt;
  }
  key.bytes.assign(der.begin() + static_cast<std::ptrdiff_t>(at), der.end());
  return key;
}

std::optional<PublicKey> PublicKeyFromPem(std::string_view text) {
  const std::optional<Bytes> der = PemBlock(text, "PUBLIC KEY");
  if (!der) return std::nullopt;
  return PublicKeyFromSpki(*der);
}

std::vector<uint8_t> SpkiOf(const PublicKey& key) {
  // For a key that PublicKeyFromSpki returned, this gives back the bytes it was read from.
  return key.scheme == SignatureScheme::kEd25519 ? Joined(kEd25519Spki, key.bytes) : Joined(kP256Spki, key.bytes);
}

// Every copy wipes its own secret, temporaries included. The point is public and is left as it is.
SigningKey::~SigningKey() { Wipe(secret.data(), secret.size()); }

std::optional<SigningKey> SigningKeyFromDer(std::span<const uint8_t> der) {
  SigningKey key;
  size_t at = 0;
  bool whole = false;
  // The && chain stops at the first piece that fails and leaves whole false; a secret already
  // copied into key is wiped when key goes out of scope.
  if (Take(der, &at, kPkcs8Before)) {
    whole = TakeBytes(der, &at, &key.secret) && Take(der, &at, kPointBefore) && TakeBytes(der, &at, &key.point);
  } else if (Take(der, &at, kSec1Before)) {
    whole = TakeBytes(der, &at, &key.secret) && Take(der, &at, kSec1Curve) && Take(der, &at, kPointBefore) &&
            TakeBytes(der, &at, &key.point);
  }
  // Bytes after the point are refused here, and so is a point that does not start with the
  // uncompressed mark 0x04.
  if (!whole || at != der.size() || key.point[0] != 0x04) return std::nullopt;
  return key;
}

std::optional<SigningKey> SigningKeyFromPem(std::string_view text) {
  // PemBlock compares whole labels, so the first pass does not pick up an "EC PRIVATE KEY" block.
  // The label only finds the block; SigningKeyFromDer tells the form from the bytes.
  for (const std::string_view label : {"PRIVATE KEY", "EC PRIVATE KEY"}) {
    std::optional<Bytes> der = PemBlock(text, label);
    if (!der) continue;
    std::optional<SigningKey> key = SigningKeyFromDer(*der);
    // The decoded file holds the secret too, so it is wiped whether or not it was a key, before
    // returning or trying the next label.
    Wipe(der->data(), der->size());
    if (key) return key;
  }
  return std::nullopt;
}

std::vector<uint8_t> Pkcs8Of(const SigningKey& key) {
  // Builds what the first branch of SigningKeyFromDer reads, so a key read from SEC1 comes out as
  // PKCS#8 as well.
  Bytes out(kPkcs8Before, kPkcs8Before + sizeof kPkcs8Before);
  out.insert(out.end(), key.secret.begin(), key.secret.end());
  out.insert(out.end(), kPointBefore, kPointBefore + sizeof kPointBefore);
  out.insert(out.end(), key.point.begin(), key.point.end());
  return out;
}

}  // namespace zentrel::platform
