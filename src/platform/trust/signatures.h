// Signing and checking the signatures of update programs with the system's own
// library: libcrypto on Linux (loaded on first use), CNG on Windows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/trust/key_files.h"

namespace zentrel::platform {

constexpr size_t kSignatureLength = 64;  // ECDSA r||s, or an Ed25519 signature
using Signature = std::array<uint8_t, kSignatureLength>;

enum class SignatureCheck {
  kHolds,
  kFails,
  kUncheckable,  // the scheme or the library is not there: *reason says which
};

SignatureCheck CheckSignature(const PublicKey& key, std::span<const uint8_t> message, const Signature& signature,
                              std::string* reason);

// True when the key is one the library takes (a point on the curve, for P-256).
bool PublicKeyIsUsable(const PublicKey& key);

// ECDSA P-256 over SHA-256 of the message; false with *error when the library fails.
bool SignEcdsaP256(const SigningKey& key, std::span<const uint8_t> message, Signature* signature,
                   std::string* error);

}  // namespace zentrel::platform
