// The schemes an update program's seal may be signed with. The numbers are the ones
// seals carry.
#pragma once

#include <cstdint>

namespace zentrel::platform {

enum class SignatureScheme : uint32_t {
  kNone = 0,
  kEd25519 = 1,          // the first seals only; checked where the system offers it
  kEcdsaP256Sha256 = 2,  // signature r||s, public key an uncompressed point
};

const char* SchemeName(SignatureScheme scheme);

}  // namespace zentrel::platform
