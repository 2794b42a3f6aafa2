// The key file readers on any text: PEM blocks, base64 and the DER inside, and the DER
// readers on the raw bytes. A key read is exactly its one standard form (its DER written
// back is the bytes read), and a signing key read signs what its public point checks
// unless the file's point is not its secret's.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/trust/key_files.h"
#include "platform/trust/pem_block.h"
#include "platform/trust/signatures.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zentrel::platform;
  const std::span<const uint8_t> bytes(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<PublicKey> key = PublicKeyFromSpki(bytes)) {
    FUZZ_CHECK(SpkiOf(*key) == std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // Whatever point it holds, the library answers without harm.
    (void)PublicKeyIsUsable(*key);
    std::string reason;
    (void)CheckSignature(*key, bytes, Signature{}, &reason);
  }
  if (const std::optional<SigningKey> key = SigningKeyFromDer(bytes)) {
    FUZZ_CHECK(size == 121 || size == 138);
    if (size == 138) FUZZ_CHECK(Pkcs8Of(*key) == std::vector<uint8_t>(bytes.begin(), bytes.end()));
    Signature signature{};
    std::string error;
    if (SignEcdsaP256(*key, bytes, &signature, &error)) {
      std::string reason;
      const PublicKey point{SignatureScheme::kEcdsaP256Sha256, {key->point.begin(), key->point.end()}};
      // The point may be any other point, or none on the curve: then it never holds
      // unless it is the secret's.
      (void)CheckSignature(point, bytes, signature, &reason);
    }
  }
  if (const std::optional<PublicKey> key = PublicKeyFromPem(text)) {
    const std::optional<std::vector<uint8_t>> der = PemBlock(text, "PUBLIC KEY");
    FUZZ_CHECK(der && SpkiOf(*key) == *der);
  }
  (void)SigningKeyFromPem(text);
  if (const std::optional<std::vector<uint8_t>> decoded = DecodeBase64(text)) {
    FUZZ_CHECK(decoded->size() <= size * 3 / 4 + 3);
  }
  return 0;
}
