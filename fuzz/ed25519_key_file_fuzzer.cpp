// The Ed25519 key file readers on any text: PEM blocks, base64 and the DER inside, and
// the DER readers on the raw bytes. A key read is a usable one, an SPKI read is exactly
// the one standard form, and from a text of one block libcrypto reads no other key.
// (It may read none: it stops at broken lines around the block that are passed over
// here. With several blocks and damage between them, the two may find different ones.)
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "crypto/ed25519.h"
#include "crypto/ed25519_key_file.h"
#include "crypto/libcrypto_ed25519.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool oneBlock = text.find("-----BEGIN") == text.rfind("-----BEGIN");
  if (const std::optional<ed25519::Seed> seed = ed25519::SeedFromPem(text)) {
    const ed25519::Signature signature = ed25519::Sign(*seed, data, size);
    FUZZ_CHECK(ed25519::Verify(ed25519::PublicKeyOf(*seed), data, size, signature));
    const std::optional<ed25519::Seed> theirs = testing::LibcryptoReadSeed(text);
    FUZZ_CHECK(!oneBlock || !theirs || theirs == seed);
  }
  if (const std::optional<ed25519::PublicKey> key = ed25519::PublicKeyFromPem(text)) {
    const std::optional<ed25519::PublicKey> theirs = testing::LibcryptoReadPublicKey(text);
    FUZZ_CHECK(!oneBlock || !theirs || theirs == key);
  }
  if (const std::optional<ed25519::PublicKey> key = ed25519::PublicKeyFromSpki(data, size)) {
    constexpr uint8_t kForm[] = {0x30, 0x2A, 0x30, 0x05, 0x06, 0x03, 0x2B, 0x65, 0x70, 0x03, 0x21, 0x00};
    FUZZ_CHECK(size == sizeof kForm + key->size() && std::memcmp(data, kForm, sizeof kForm) == 0);
    FUZZ_CHECK(std::memcmp(data + sizeof kForm, key->data(), key->size()) == 0);
  }
  if (const std::optional<ed25519::Seed> seed = ed25519::SeedFromPkcs8(data, size)) {
    FUZZ_CHECK(size >= 48);
  }
  return 0;
}
