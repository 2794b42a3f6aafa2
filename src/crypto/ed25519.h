// Ed25519 signatures (RFC 8032, the pure form: the message is signed as it is). Keys are
// the 32-byte seed and the 32-byte encoded public point, as in a PKCS#8 or SPKI file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zentrel::ed25519 {

using Seed = std::array<uint8_t, 32>;
using PublicKey = std::array<uint8_t, 32>;
using Signature = std::array<uint8_t, 64>;

PublicKey PublicKeyOf(const Seed& seed);
// Deterministic: the same seed and message give the same signature.
Signature Sign(const Seed& seed, const uint8_t* message, size_t length);
// True only when the signature was made over exactly these bytes with the seed of this
// key. Refused as well: an S not below the group order, a key that encodes no point or
// one of small order (which any signature could be made to fit).
bool Verify(const PublicKey& key, const uint8_t* message, size_t length, const Signature& signature);

}  // namespace zentrel::ed25519
