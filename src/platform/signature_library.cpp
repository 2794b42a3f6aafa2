#include "platform/signature_library.h"

#include <openssl/opensslv.h>

#include <optional>

#include "platform/module_library.h"

namespace zentrel::platform {
namespace {

#define ZENTREL_TEXT(x) #x
#define ZENTREL_VERSION_TEXT(x) ZENTREL_TEXT(x)
// The shared library of the major version the program was built against.
constexpr const char* kLibrary = "libcrypto.so." ZENTREL_VERSION_TEXT(OPENSSL_VERSION_MAJOR);

template <typename Function>
bool Bind(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(ModuleLibrarySymbol(library, name));
  return *function != nullptr;
}

std::optional<SignatureFunctions> Load() {
  void* library = OpenModuleLibrary(kLibrary, nullptr);
  if (library == nullptr) return std::nullopt;
  SignatureFunctions f{};
  // EVP_PKEY_id is the name of a macro for EVP_PKEY_get_id since version 3.
  const bool bound = Bind(library, "BIO_new_mem_buf", &f.bioNewMemBuf) && Bind(library, "BIO_free", &f.bioFree) &&
                     Bind(library, "PEM_read_bio_PrivateKey", &f.readPrivateKey) &&
                     Bind(library, "PEM_read_bio_PUBKEY", &f.readPublicKey) &&
                     Bind(library, "EVP_PKEY_free", &f.keyFree) && Bind(library, "EVP_PKEY_get_id", &f.keyId) &&
                     Bind(library, "EVP_PKEY_get_raw_public_key", &f.rawPublicKey) &&
                     Bind(library, "EVP_PKEY_new_raw_public_key", &f.newRawPublicKey) &&
                     Bind(library, "EVP_MD_CTX_new", &f.contextNew) &&
                     Bind(library, "EVP_MD_CTX_free", &f.contextFree) &&
                     Bind(library, "EVP_DigestSignInit", &f.signInit) && Bind(library, "EVP_DigestSign", &f.sign) &&
                     Bind(library, "EVP_DigestVerifyInit", &f.verifyInit) &&
                     Bind(library, "EVP_DigestVerify", &f.verify);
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
