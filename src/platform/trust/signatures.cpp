// The signatures through libcrypto, whose functions are bound when the first signature
// is made or checked: most runs check none, and a library linked to the program would
// be mapped, relocated and set up in every run, the help text's included.
#include "platform/trust/signatures.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>

#include "platform/modules/module_library.h"

namespace zentrel::platform {
namespace {

// The member types come from OpenSSL's own headers through decltype, so each call is type-checked
// as a direct call would be although nothing is linked. Load hands out a table only when all of it
// is bound, so callers test the table for null and not its members.
struct Functions {
  decltype(&d2i_PUBKEY) readPublicKey;
  decltype(&d2i_AutoPrivateKey) readPrivateKey;
  decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey;
  decltype(&EVP_PKEY_free) keyFree;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_MD_CTX_new) contextNew;
  decltype(&EVP_MD_CTX_free) contextFree;
  decltype(&EVP_DigestSignInit) signInit;
  decltype(&EVP_DigestSign) sign;
  decltype(&EVP_DigestVerifyInit) verifyInit;
  decltype(&EVP_DigestVerify) verify;
  decltype(&ECDSA_SIG_new) ecdsaNew;
  decltype(&ECDSA_SIG_free) ecdsaFree;
  decltype(&d2i_ECDSA_SIG) ecdsaRead;
  decltype(&i2d_ECDSA_SIG) ecdsaWrite;
  decltype(&ECDSA_SIG_get0_r) ecdsaR;
  decltype(&ECDSA_SIG_get0_s) ecdsaS;
  decltype(&ECDSA_SIG_set0) ecdsaSet;
  decltype(&BN_bin2bn) numberFromBytes;
  decltype(&BN_bn2binpad) numberToBytes;
  decltype(&BN_free) numberFree;
};

#define ZENTREL_TEXT(x) #x
// Two macros are needed because # does not expand its operand: this one expands
// OPENSSL_VERSION_MAJOR first and the inner one quotes the result. With major version 3 the name
// becomes libcrypto.so.3.
#define ZENTREL_VERSION_TEXT(x) ZENTREL_TEXT(x)
// The shared library of the major version the program was built against.
constexpr const char* kLibrary = "libcrypto.so." ZENTREL_VERSION_TEXT(OPENSSL_VERSION_MAJOR);
constexpr const char* kNoLibrary = "the crypto library (libcrypto) cannot be loaded";

std::optional<Functions> Load() {
  void* library = OpenModuleLibrary(kLibrary, nullptr);
  if (library == nullptr) return std::nullopt;
  Functions f{};
  const auto bind = [library](const char* name, auto* function) {
    return BindModuleFunction(library, name, function);
  };
  // The chain stops at the first name the library lacks, and the half-filled table is then dropped
  // as a whole.
  const bool bound =
      bind("d2i_PUBKEY", &f.readPublicKey) && bind("d2i_AutoPrivateKey", &f.readPrivateKey) &&
      bind("EVP_PKEY_new_raw_public_key", &f.newRawPublicKey) && bind("EVP_PKEY_free", &f.keyFree) &&
      bind("EVP_sha256", &f.sha256) && bind("EVP_MD_CTX_new", &f.contextNew) &&
      bind("EVP_MD_CTX_free", &f.contextFree) && bind("EVP_DigestSignInit", &f.signInit) &&
      bind("EVP_DigestSign", &f.sign) && bind("EVP_DigestVerifyInit", &f.verifyInit) &&
      bind("EVP_DigestVerify", &f.verify) && bind("ECDSA_SIG_new", &f.ecdsaNew) &&
      bind("ECDSA_SIG_free", &f.ecdsaFree) && bind("d2i_ECDSA_SIG", &f.ecdsaRead) &&
      bind("i2d_ECDSA_SIG", &f.ecdsaWrite) && bind("ECDSA_SIG_get0_r", &f.ecdsaR) &&
      bind("ECDSA_SIG_get0_s", &f.ecdsaS) && bind("ECDSA_SIG_set0", &f.ecdsaSet) &&
      bind("BN_bin2bn", &f.numberFromBytes) && bind("BN_bn2binpad", &f.numberToBytes) &&
      bind("BN_free", &f.numberFree);
  // The library stays loaded: what it set up outlives any wish to unload it.
  if (!bound) return std::nullopt;
  return f;
}

const Functions* Library() {
  // A function-local static is set once, even with several threads calling. A failed load is kept
  // as well, so later calls return null without trying again.
  static const std::optional<Functions> functions = Load();
  return functions ? &*functions : nullptr;
}

using KeyPointer = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;
using ContextPointer = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;
using EcdsaPointer = std::unique_ptr<ECDSA_SIG, void (*)(ECDSA_SIG*)>;

// The result is null when the library refuses the key. An Ed25519 key goes in as its raw bytes,
// any other scheme as the DER structure from SpkiOf, so callers must rule out kNone first.
KeyPointer ReadKey(const Functions& f, const PublicKey& key) {
  if (key.scheme == SignatureScheme::kEd25519) {
    return KeyPointer(f.newRawPublicKey(EVP_PKEY_ED25519, nullptr, key.bytes.data(), key.bytes.size()), f.keyFree);
  }
  const std::vector<uint8_t> spki = SpkiOf(key);
  // The d2i functions move the pointer they are given past what they have read, so they get a copy
  // and not the buffer's own start.
  const unsigned char* at = spki.data();
  return KeyPointer(f.readPublicKey(nullptr, &at, static_cast<long>(spki.size())), f.keyFree);
}

// r||s as the DER sequence libcrypto checks; empty when the halves cannot be taken.
std::vector<uint8_t> DerOf(const Functions& f, const Signature& signature) {
  EcdsaPointer sig(f.ecdsaNew(), f.ecdsaFree);
  // Both halves are big-endian numbers of 32 bytes: r in bytes 0 to 31, s in bytes 32 to 63.
  BIGNUM* r = f.numberFromBytes(signature.data(), 32, nullptr);
  BIGNUM* s = f.numberFromBytes(signature.data() + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds. On this path they are
  // therefore still ours to free, and BN_free accepts null; after success, sig frees them.
  if (!sig || r == nullptr || s == nullptr || f.ecdsaSet(sig.get(), r, s) != 1) {
    f.numberFree(r);
    f.numberFree(s);
    return {};
  }
  // A call without a buffer only measures. The length varies with the numbers: when both halves
  // have their top bit set, each needs a leading zero byte, which makes 2 + 2 * (2 + 33) = 72
  // bytes.
  const int length = f.ecdsaWrite(sig.get(), nullptr);
  if (length <= 0) return {};
  std::vector<uint8_t> der(static_cast<size_t>(length));
  // The writing call moves this pointer to the end of its output, so der.data() cannot be passed
  // directly.
  unsigned char* out = der.data();
  if (f.ecdsaWrite(sig.get(), &out) != length) return {};
  return der;
}

// The reverse of DerOf. DER drops leading zeros, so BN_bn2binpad puts them back: a half of 31
// bytes gets one zero in front. It fails for a number longer than 32 bytes, and *signature may
// then be partly written.
bool RawOf(const Functions& f, const std::vector<uint8_t>& der, Signature* signature) {
  const unsigned char* at = der.data();
  EcdsaPointer sig(f.ecdsaRead(nullptr, &at, static_cast<long>(der.size())), f.ecdsaFree);
  return sig && f.numberToBytes(f.ecdsaR(sig.get()), signature->data(), 32) == 32 &&
         f.numberToBytes(f.ecdsaS(sig.get()), signature->data() + 32, 32) == 32;
}

}  // namespace

bool PublicKeyIsUsable(const PublicKey& key) {
  const Functions* f = Library();
  // False also when libcrypto cannot be loaded, whatever the key is.
  return f != nullptr && key.scheme != SignatureScheme::kNone && ReadKey(*f, key) != nullptr;
}

// Only an absent library gives kUncheckable and sets *reason. A key that the library refuses, a
// signature that cannot be converted and a plain mismatch all give kFails.
SignatureCheck CheckSignature(const PublicKey& key, std::span<const uint8_t> message, const Signature& signature,
                              std::string* reason) {
  const Functions* f = Library();
  if (f == nullptr) {
    *reason = kNoLibrary;
    return SignatureCheck::kUncheckable;
  }
  const KeyPointer pkey = ReadKey(*f, key);
  if (!pkey) return SignatureCheck::kFails;
  const bool ecdsa = key.scheme == SignatureScheme::kEcdsaP256Sha256;
  // ECDSA's signature goes to the library in DER; Ed25519's as it is.
  const std::vector<uint8_t> der = ecdsa ? DerOf(*f, signature) : std::vector<uint8_t>(signature.begin(), signature.end());
  ContextPointer context(f->contextNew(), f->contextFree);
  // Ed25519 does its own hashing and must be given no digest, while ECDSA gets SHA-256. The verify
  // call returns 0 for a mismatch and may return a negative number for an error, so only an exact
  // 1 counts.
  const bool holds = !der.empty() && context &&
                     f->verifyInit(context.get(), nullptr, ecdsa ? f->sha256() : nullptr, nullptr, pkey.get()) == 1 &&
                     f->verify(context.get(), der.data(), der.size(), message.data(), message.size()) == 1;
  return holds ? SignatureCheck::kHolds : SignatureCheck::kFails;
}

// The key travels as PKCS#8 into the library, which signs in DER; RawOf then turns that into the
// fixed 64 bytes of r||s.
bool SignEcdsaP256(const SigningKey& key, std::span<const uint8_t> message, Signature* signature,
                   std::string* error) {
  const Functions* f = Library();
  if (f == nullptr) {
    *error = std::string(kNoLibrary) + ": nothing can be signed";
    return false;
  }
  std::vector<uint8_t> pkcs8 = Pkcs8Of(key);
  const unsigned char* at = pkcs8.data();
  const KeyPointer pkey(f->readPrivateKey(nullptr, &at, static_cast<long>(pkcs8.size())), f->keyFree);
  // The key object has its own copy by now. Wiping before the null test covers the failure path
  // too, and volatile keeps the compiler from dropping writes to a buffer that is not read again.
  for (volatile uint8_t& byte : pkcs8) byte = 0;  // the secret is in it
  if (!pkey) {
    *error = "the crypto library does not take the signing key";
    return false;
  }
  ContextPointer context(f->contextNew(), f->contextFree);
  size_t length = 0;
  std::vector<uint8_t> der;
  // The first sign call has no buffer and only reports the largest size the signature can take.
  bool ok = context && f->signInit(context.get(), nullptr, f->sha256(), nullptr, pkey.get()) == 1 &&
            f->sign(context.get(), nullptr, &length, message.data(), message.size()) == 1;
  if (ok) {
    der.resize(length);
    ok = f->sign(context.get(), der.data(), &length, message.data(), message.size()) == 1;
    // The second call sets length to the bytes really written, which can be fewer than the size
    // first reported.
    der.resize(length);
  }
  if (!ok || !RawOf(*f, der, signature)) {
    *error = "signing failed";
    return false;
  }
  return true;
}

}  // namespace zentrel::platform
