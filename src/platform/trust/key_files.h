// Signing keys and public keys in the files the openssl command writes, each read by
// its one exact form (anything else is no key):
//   public key:  PEM "PUBLIC KEY", an SPKI of a P-256 point (uncompressed) or of an
//                Ed25519 key (openssl pkey -pubout);
//   signing key: PEM "PRIVATE KEY" (PKCS#8, openssl genpkey) or "EC PRIVATE KEY"
//                (SEC1, openssl ecparam -genkey) of a P-256 key, with its public point.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/trust/signature_scheme.h"

namespace zentrel::platform {

constexpr size_t kP256PointLength = 65;  // 0x04, X, Y
constexpr size_t kP256SecretLength = 32;
constexpr size_t kEd25519KeyLength = 32;

struct PublicKey {
  SignatureScheme scheme = SignatureScheme::kNone;
  std::vector<uint8_t> bytes;  // the point, or the Ed25519 key
  bool operator==(const PublicKey&) const = default;
};

struct SigningKey {
  std::array<uint8_t, kP256SecretLength> secret{};
  std::array<uint8_t, kP256PointLength> point{};
  SigningKey() = default;
  SigningKey(const SigningKey&) = default;
  SigningKey& operator=(const SigningKey&) = default;
  ~SigningKey();  // the secret is wiped
};

std::optional<PublicKey> PublicKeyFromSpki(std::span<const uint8_t> der);
std::optional<PublicKey> PublicKeyFromPem(std::string_view text);
// The SPKI of a key (the form the crypto library reads).
std::vector<uint8_t> SpkiOf(const PublicKey& key);

std::optional<SigningKey> SigningKeyFromDer(std::span<const uint8_t> der);
std::optional<SigningKey> SigningKeyFromPem(std::string_view text);
// The PKCS#8 of a signing key (the form the crypto library reads).
std::vector<uint8_t> Pkcs8Of(const SigningKey& key);

}  // namespace zentrel::platform
