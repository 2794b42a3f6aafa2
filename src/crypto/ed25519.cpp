#include "crypto/ed25519.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "crypto/edwards25519.h"
#include "crypto/scalar25519.h"
#include "crypto/sha512.h"
#include "crypto/wipe.h"

namespace zentrel::ed25519 {
namespace {

using crypto::EdwardsPoint;
using crypto::Scalar;
using crypto::Sha512;

// The secret scalar a (the digest's first half, clamped) and the prefix that makes the
// per-message nonce.
struct ExpandedKey {
  Scalar secret;
  std::array<uint8_t, 32> prefix;
  ~ExpandedKey() {
    crypto::Wipe(secret.data(), secret.size());
    crypto::Wipe(prefix.data(), prefix.size());
  }
};

void Expand(const Seed& seed, ExpandedKey* key) {
  Sha512::Digest digest = Sha512::Of(seed.data(), seed.size());
  std::copy(digest.begin(), digest.begin() + 32, key->secret.begin());
  std::copy(digest.begin() + 32, digest.end(), key->prefix.begin());
  crypto::Wipe(digest.data(), digest.size());
  key->secret[0] &= 248;
  key->secret[31] &= 127;
  key->secret[31] |= 64;
}

// k = SHA-512(R || A || M) mod L, the challenge both sides compute.
Scalar Challenge(const uint8_t* r, const PublicKey& key, const uint8_t* message, size_t length) {
  Sha512 hash;
  hash.Update(r, 32);
  hash.Update(key.data(), key.size());
  hash.Update(message, length);
  const Sha512::Digest digest = hash.Finish();
  return crypto::ScalarReduce(digest.data(), digest.size());
}

}  // namespace

PublicKey PublicKeyOf(const Seed& seed) {
  ExpandedKey key;
  Expand(seed, &key);
  return crypto::EdwardsEncode(crypto::EdwardsMultiply(crypto::EdwardsBasePoint(), key.secret));
}

Signature Sign(const Seed& seed, const uint8_t* message, size_t length) {
  ExpandedKey key;
  Expand(seed, &key);
  const PublicKey publicKey = crypto::EdwardsEncode(crypto::EdwardsMultiply(crypto::EdwardsBasePoint(), key.secret));
  Sha512 nonceHash;
  nonceHash.Update(key.prefix.data(), key.prefix.size());
  nonceHash.Update(message, length);
  Sha512::Digest nonceDigest = nonceHash.Finish();
  Scalar nonce = crypto::ScalarReduce(nonceDigest.data(), nonceDigest.size());
  crypto::Wipe(nonceDigest.data(), nonceDigest.size());

  Signature signature;
  const std::array<uint8_t, 32> r = crypto::EdwardsEncode(crypto::EdwardsMultiply(crypto::EdwardsBasePoint(), nonce));
  std::copy(r.begin(), r.end(), signature.begin());
  const Scalar s = crypto::ScalarMulAdd(Challenge(r.data(), publicKey, message, length), key.secret, nonce);
  std::copy(s.begin(), s.end(), signature.begin() + 32);
  crypto::Wipe(nonce.data(), nonce.size());
  return signature;
}

// [S]B = R + [k]A, checked as the encoding of [S]B - [k]A against R's bytes: an R given
// in any other form than its one encoding does not match.
bool Verify(const PublicKey& key, const uint8_t* message, size_t length, const Signature& signature) {
  const uint8_t* r = signature.data();
  const uint8_t* s = signature.data() + 32;
  if (!crypto::ScalarIsCanonical(s)) return false;
  const std::optional<EdwardsPoint> a = crypto::EdwardsDecode(key.data());
  if (!a || crypto::EdwardsHasSmallOrder(*a)) return false;
  Scalar sScalar;
  std::memcpy(sScalar.data(), s, 32);
  const Scalar k = Challenge(r, key, message, length);
  const EdwardsPoint sb = crypto::EdwardsMultiply(crypto::EdwardsBasePoint(), sScalar);
  const EdwardsPoint ka = crypto::EdwardsMultiply(*a, k);
  const std::array<uint8_t, 32> check = crypto::EdwardsEncode(crypto::EdwardsAdd(sb, crypto::EdwardsNegate(ka)));
  return std::equal(check.begin(), check.end(), r);
}

}  // namespace zentrel::ed25519
