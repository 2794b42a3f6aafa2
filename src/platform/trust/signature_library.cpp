#include "platform/trust/signature_library.h"

#include <openssl/opensslv.h>

#include <optional>

#include "platform/modules/module_library.h"

namespace zentrel::platform {
namespace {

#define ZENTREL_TEXT(x) #x
#define ZENTREL_VERSION_TEXT(x) ZENTREL_TEXT(x)
// The shared library of the major version the program was built against.
constexpr const char* kLibrary = "libcrypto.so." ZENTREL_VERSION_TEXT(OPENSSL_VERSION_MAJOR);

std::optional<SignatureFunctions> Load() {
  void* library = OpenModuleLibrary(kLibrary, nullptr);
  if (library == nullptr) return std::nullopt;
  SignatureFunctions f{};
  const auto bind = [library](const char* name, auto* function) {
    return BindModuleFunction(library, name, function);
  };
  // EVP_PKEY_id is the name of a macro for EVP_PKEY_get_id since version 3.
  const bool bound = bind("BIO_new_mem_buf", &f.bioNewMemBuf) && bind("BIO_free", &f.bioFree) &&
                     bind("PEM_read_bio_PrivateKey", &f.readPrivateKey) &&
                     bind("PEM_read_bio_PUBKEY", &f.readPublicKey) &&
                     bind("EVP_PKEY_free", &f.keyFree) && bind("EVP_PKEY_get_id", &f.keyId) &&
                     bind("EVP_PKEY_get_raw_public_key", &f.rawPublicKey) &&
                     bind("EVP_PKEY_new_raw_public_key", &f.newRawPublicKey) &&
                     bind("EVP_MD_CTX_new", &f.contextNew) &&
                     bind("EVP_MD_CTX_free", &f.contextFree) &&
                     bind("EVP_DigestSignInit", &f.signInit) && bind("EVP_DigestSign", &f.sign) &&
                     bind("EVP_DigestVerifyInit", &f.verifyInit) &&
                     bind("EVP_DigestVerify", &f.verify);
  // The library stays loaded: what it set up outlives any wish to unload it.
  if (!bound) return std::nullopt;
  return f;
}

}  // namespace

const SignatureFunctions* Signatures() {
  static const std::optional<SignatureFunctions> functions = Load();
  return functions ? &*functions : nullptr;
}

}  // namespace zentrel::platform
