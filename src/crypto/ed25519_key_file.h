// Ed25519 keys in the files OpenSSL writes (openssl genpkey -algorithm ed25519, and
// openssl pkey -pubout): a PKCS#8 "PRIVATE KEY" (RFC 5958, RFC 8410) and an SPKI
// "PUBLIC KEY", both PEM. As with OpenSSL, the first block of the wanted kind is the
// one read, and a block of another kind is passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "crypto/ed25519.h"

namespace zentrel::ed25519 {

std::optional<Seed> SeedFromPem(std::string_view text);
std::optional<PublicKey> PublicKeyFromPem(std::string_view text);

// The DER forms inside the blocks; none for any other algorithm or a form not strictly
// as written by the standards (trailing bytes, parameters, long lengths).
std::optional<Seed> SeedFromPkcs8(const uint8_t* der, size_t length);
std::optional<PublicKey> PublicKeyFromSpki(const uint8_t* der, size_t length);

}  // namespace zentrel::ed25519
