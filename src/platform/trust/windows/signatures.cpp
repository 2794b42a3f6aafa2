// The signatures through CNG (bcrypt.dll). CNG has no Ed25519: the first seals, signed
// with it, are refused here with that reason.
#include "platform/trust/signatures.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "platform/trust/sha256.h"

namespace zentrel::platform {
namespace {

constexpr ULONG kCoordinateLength = 32;

// A P-256 key of CNG, public or with its secret, closed with its provider.
class CngKey {
 public:
  // The point is one format byte followed by X and Y; secret is null for a public key, else 32
  // bytes. A failure at any step leaves get() null, which callers must test.
  CngKey(const std::array<uint8_t, kP256PointLength>& point, const uint8_t* secret) {
    if (BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0) {
      algorithm_ = nullptr;
      return;
    }
    // The blob: the header, X, Y and (for a signing key) the secret d.
    std::vector<uint8_t> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 2 * kCoordinateLength + (secret ? kCoordinateLength : 0));
    // The header is 8 bytes, so the blob has 8 + 64 = 72 bytes for a public key and 104 with the
    // secret. The magic number and the blob type given to the import must both match that choice.
    auto* header = reinterpret_cast<BCRYPT_ECCKEY_BLOB*>(blob.data());
    header->dwMagic = secret ? BCRYPT_ECDSA_PRIVATE_P256_MAGIC : BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    header->cbKey = kCoordinateLength;
    // The format byte is skipped, since CNG's blob holds the bare coordinates.
    std::copy(point.begin() + 1, point.end(), blob.begin() + sizeof(BCRYPT_ECCKEY_BLOB));
    if (secret) std::copy(secret, secret + kCoordinateLength, blob.end() - kCoordinateLength);
    if (BCryptImportKeyPair(algorithm_, nullptr, secret ? BCRYPT_ECCPRIVATE_BLOB : BCRYPT_ECCPUBLIC_BLOB, &key_,
                            blob.data(), static_cast<ULONG>(blob.size()), 0) != 0) {
      key_ = nullptr;
    }
    // This runs whether or not the import succeeded; volatile keeps the compiler from dropping the
    // writes.
    for (volatile uint8_t& byte : blob) byte = 0;  // the secret is in it
  }
  ~CngKey() {
    // The key is destroyed before the provider it was imported through. Either handle may be null
    // after a failed constructor.
    if (key_) BCryptDestroyKey(key_);
    if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  CngKey(const CngKey&) = delete;
  CngKey& operator=(const CngKey&) = delete;
  BCRYPT_KEY_HANDLE get() const { return key_; }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_KEY_HANDLE key_ = nullptr;
};

// The length is tested before the copy because key.bytes can have any size, while the array has a
// fixed one.
bool PointOf(const PublicKey& key, std::array<uint8_t, kP256PointLength>* point) {
  if (key.scheme != SignatureScheme::kEcdsaP256Sha256 || key.bytes.size() != point->size()) return false;
  std::copy(key.bytes.begin(), key.bytes.end(), point->begin());
  return true;
}

}  // namespace

bool PublicKeyIsUsable(const PublicKey& key) {
  std::array<uint8_t, kP256PointLength> point;
  if (!PointOf(key, &point)) return false;
  const CngKey cng(point, nullptr);
  // A key is usable when CNG imports it; the handles are closed again on return.
  return cng.get() != nullptr;
}

SignatureCheck CheckSignature(const PublicKey& key, std::span<const uint8_t> message, const Signature& signature,
                              std::string* reason) {
  // This must come before PointOf, which turns down every scheme but ECDSA P-256 and would make
  // the answer kFails instead of kUncheckable.
  if (key.scheme == SignatureScheme::kEd25519) {
    *reason = "it is signed with Ed25519, which Windows cannot check (sign it anew with an ECDSA P-256 key)";
    return SignatureCheck::kUncheckable;
  }
  std::array<uint8_t, kP256PointLength> point;
  if (!PointOf(key, &point)) return SignatureCheck::kFails;
  const CngKey cng(point, nullptr);
  if (cng.get() == nullptr) return SignatureCheck::kFails;
  // CNG signs and verifies a digest, not a message, so the hashing is done here. The digest is not
  // const because the CNG calls take a pointer to non-const bytes.
  Sha256Digest digest = Sha256(message.data(), message.size());
  // CNG's own ECDSA format is r||s, so the 64 bytes go in as they are, with no DER step. Any
  // status other than 0, errors included, counts as a failed check.
  const NTSTATUS status = BCryptVerifySignature(cng.get(), nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                                                const_cast<PUCHAR>(signature.data()),
                                                static_cast<ULONG>(signature.size()), 0);
  return status == 0 ? SignatureCheck::kHolds : SignatureCheck::kFails;
}

bool SignEcdsaP256(const SigningKey& key, std::span<const uint8_t> message, Signature* signature,
                   std::string* error) {
  const CngKey cng(key.point, key.secret.data());
  if (cng.get() == nullptr) {
    *error = "the system's crypto library (CNG) does not take the signing key";
    return false;
  }
  Sha256Digest digest = Sha256(message.data(), message.size());
  ULONG length = 0;
  // The length CNG reports must be the full 64 bytes, or the array would not hold a whole r||s.
  if (BCryptSignHash(cng.get(), nullptr, digest.data(), static_cast<ULONG>(digest.size()), signature->data(),
                     static_cast<ULONG>(signature->size()), &length, 0) != 0 ||
      length != signature->size()) {
    *error = "signing failed";
    return false;
  }
  return true;
}

}  // namespace zentrel::platform
