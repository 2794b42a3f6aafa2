// libcrypto's Ed25519, the reference the project's own is held against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "crypto/ed25519.h"
#include "crypto/sha512.h"

namespace zentrel::testing {

std::optional<crypto::Sha512::Digest> LibcryptoSha512(const uint8_t* bytes, size_t length);
std::optional<ed25519::PublicKey> LibcryptoPublicKey(const ed25519::Seed& seed);
std::optional<ed25519::Signature> LibcryptoSign(const ed25519::Seed& seed, const uint8_t* message, size_t length);
bool LibcryptoVerify(const ed25519::PublicKey& key, const uint8_t* message, size_t length,
                     const ed25519::Signature& signature);

// The key files libcrypto writes for a seed (as openssl genpkey and openssl pkey -pubout do).
std::string LibcryptoPrivateKeyPem(const ed25519::Seed& seed);
std::string LibcryptoPublicKeyPem(const ed25519::Seed& seed);
// The private key encrypted with a pass phrase (openssl genpkey -aes-256-cbc).
std::string LibcryptoEncryptedPrivateKeyPem(const ed25519::Seed& seed);
// What libcrypto reads from a PEM text: the seed of an Ed25519 private key, the raw
// public key of an Ed25519 public key; none for anything else.
std::optional<ed25519::Seed> LibcryptoReadSeed(const std::string& pem);
std::optional<ed25519::PublicKey> LibcryptoReadPublicKey(const std::string& pem);

}  // namespace zentrel::testing
