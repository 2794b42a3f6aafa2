/*
 * Runs Ed25519 and SHA-512 through libcrypto's EVP and PEM calls and hands the results back as
 * plain arrays and strings. A public function builds its key object from raw bytes or PEM text,
 * uses it and lets the holder free it on return, so nothing is kept between calls. The helpers
 * pass a failed key on as a null holder, and the step that uses it checks for that. A failure
 * reaches the caller as nullopt, an empty string or false.
 */
#include "crypto/libcrypto_ed25519.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <array>
#include <memory>

namespace zentrel::testing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

Key PrivateKey(const ed25519::Seed& seed) {
  // The seed is the raw form of an Ed25519 private key, and libcrypto works out the public half
  // from it, which is why this one object serves for signing and for both kinds of key file.
  return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), EVP_PKEY_free);
}

enum class Form { kPrivate, kEncryptedPrivate, kPublic };

std::string Written(const Key& key, Form form) {
  Bio bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!key || !bio) return {};
  char passPhrase[] = "zentrel";
  // Without a cipher the private key is written in the clear. The encrypted form takes the length
  // of the pass phrase without its terminating zero: 8 - 1 = 7.
  const int written =
      form == Form::kPrivate ? PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)
      : form == Form::kEncryptedPrivate
          ? PEM_write_bio_PKCS8PrivateKey(bio.get(), key.get(), EVP_aes_256_cbc(), passPhrase,
                                          sizeof passPhrase - 1, nullptr, nullptr)
          : PEM_write_bio_PUBKEY(bio.get(), key.get());
  if (written != 1) return {};
  char* data = nullptr;
  // The pointer leads into the BIO's own memory and the text has no terminating zero, so it is
  // copied by length before the BIO is freed.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

// No pass phrase: an encrypted key is not read (rather than asked for on the terminal).
int NoPassword(char*, int, int, void*) { return 0; }

Key Read(const std::string& pem, bool privateKey) {
  // The BIO reads straight from the string without copying it, so pem must stay unchanged until
  // the key is read.
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return Key(nullptr, EVP_PKEY_free);
  EVP_PKEY* key = privateKey ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr)
                             : PEM_read_bio_PUBKEY(bio.get(), nullptr, NoPassword, nullptr);
  return Key(key, EVP_PKEY_free);
}

// The raw bytes of an Ed25519 key; none for a key of another kind.
template <size_t N>
std::optional<std::array<uint8_t, N>> RawKey(const Key& key, int (*get)(const EVP_PKEY*, unsigned char*, size_t*)) {
  std::array<uint8_t, N> out;
  size_t length = out.size();
  // The kind is checked before the bytes are asked for. length goes in as the room in out and
  // comes back as the bytes written; another count than N is refused.
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519 || get(key.get(), out.data(), &length) != 1 ||
      length != N) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<crypto::Sha512::Digest> LibcryptoSha512(const uint8_t* bytes, size_t length) {
  crypto::Sha512::Digest out;
  if (SHA512(bytes, length, out.data()) == nullptr) return std::nullopt;
  return out;
}

std::optional<ed25519::PublicKey> LibcryptoPublicKey(const ed25519::Seed& seed) {
  return RawKey<32>(PrivateKey(seed), EVP_PKEY_get_raw_public_key);
}

std::optional<ed25519::Signature> LibcryptoSign(const ed25519::Seed& seed, const uint8_t* message, size_t length) {
  const Key key = PrivateKey(seed);
  Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  ed25519::Signature out;
  size_t outLength = out.size();
  // The digest is null because Ed25519 does its own hashing, and the message has to go in with one
  // call since there is no update step for it.
  if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), out.data(), &outLength, message, length) != 1) {
    return std::nullopt;
  }
  return out;
}

bool LibcryptoVerify(const ed25519::PublicKey& key, const uint8_t* message, size_t length,
                     const ed25519::Signature& signature) {
  const Key publicKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The order keeps a null key or context from reaching the calls. Comparing with 1 turns both a
  // mismatch (0) and an error (negative) into false.
  return publicKey && context &&
         EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) == 1 &&
         EVP_DigestVerify(context.get(), signature.data(), signature.size(), message, length) == 1;
}

std::string LibcryptoPrivateKeyPem(const ed25519::Seed& seed) { return Written(PrivateKey(seed), Form::kPrivate); }
std::string LibcryptoEncryptedPrivateKeyPem(const ed25519::Seed& seed) {
  return Written(PrivateKey(seed), Form::kEncryptedPrivate);
}
std::string LibcryptoPublicKeyPem(const ed25519::Seed& seed) { return Written(PrivateKey(seed), Form::kPublic); }

std::optional<ed25519::Seed> LibcryptoReadSeed(const std::string& pem) {
  return RawKey<32>(Read(pem, true), EVP_PKEY_get_raw_private_key);
}

std::optional<ed25519::PublicKey> LibcryptoReadPublicKey(const std::string& pem) {
  return RawKey<32>(Read(pem, false), EVP_PKEY_get_raw_public_key);
}

}  // namespace zentrel::testing
