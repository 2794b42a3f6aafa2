// The libcrypto calls the image seal makes for Ed25519, answered by the project's own
// Ed25519 (CNG has none): the same PEM key files as on Linux are read, and signatures
// made here and there are the same bytes.
#include <cstring>
#include <optional>
#include <string>

#include "crypto/ed25519.h"
#include "crypto/ed25519_key_file.h"
#include "crypto/wipe.h"
#include "openssl/bio.h"
#include "openssl/evp.h"
#include "openssl/pem.h"

struct bio_st {
  std::string bytes;
};

struct evp_pkey_st {
  bool hasSeed = false;
  zentrel::ed25519::Seed seed{};
  zentrel::ed25519::PublicKey publicKey{};
  ~evp_pkey_st() { zentrel::crypto::Wipe(seed.data(), seed.size()); }
};

struct evp_md_ctx_st {
  const EVP_PKEY* key = nullptr;
};

namespace {

// Sizes as libcrypto's calls take them: a buffer to fill is given with its room, and
// a null buffer asks for the size only.
bool FillBuffer(unsigned char* out, size_t* length, const unsigned char* bytes, size_t size) {
  if (length == nullptr) return false;
  if (out == nullptr) {
    *length = size;
    return true;
  }
  if (*length < size) return false;
  std::memcpy(out, bytes, size);
  *length = size;
  return true;
}

}  // namespace

BIO* BIO_new_mem_buf(const void* bytes, int length) {
  if (bytes == nullptr) return nullptr;
  const char* text = static_cast<const char*>(bytes);
  return new BIO{length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length))};
}

int BIO_free(BIO* bio) {
  if (bio) zentrel::crypto::Wipe(bio->bytes.data(), bio->bytes.size());
  delete bio;
  return 1;
}

EVP_PKEY* PEM_read_bio_PrivateKey(BIO* bio, EVP_PKEY** key, pem_password_cb*, void*) {
  if (bio == nullptr || key != nullptr) return nullptr;
  std::optional<zentrel::ed25519::Seed> seed = zentrel::ed25519::SeedFromPem(bio->bytes);
  if (!seed) return nullptr;
  auto* read = new EVP_PKEY;
  read->hasSeed = true;
  read->seed = *seed;
  read->publicKey = zentrel::ed25519::PublicKeyOf(*seed);
  zentrel::crypto::Wipe(seed->data(), seed->size());
  return read;
}

EVP_PKEY* PEM_read_bio_PUBKEY(BIO* bio, EVP_PKEY** key, pem_password_cb*, void*) {
  if (bio == nullptr || key != nullptr) return nullptr;
  const std::optional<zentrel::ed25519::PublicKey> publicKey = zentrel::ed25519::PublicKeyFromPem(bio->bytes);
  if (!publicKey) return nullptr;
  auto* read = new EVP_PKEY;
  read->publicKey = *publicKey;
  return read;
}

void EVP_PKEY_free(EVP_PKEY* key) { delete key; }

// Every key made here is an Ed25519 one.
int EVP_PKEY_id(const EVP_PKEY* key) { return key ? EVP_PKEY_ED25519 : 0; }

int EVP_PKEY_get_raw_public_key(const EVP_PKEY* key, unsigned char* bytes, size_t* length) {
  return key && FillBuffer(bytes, length, key->publicKey.data(), key->publicKey.size()) ? 1 : 0;
}

EVP_PKEY* EVP_PKEY_new_raw_public_key(int type, ENGINE*, const unsigned char* bytes, size_t length) {
  auto* key = new EVP_PKEY;
  if (type != EVP_PKEY_ED25519 || bytes == nullptr || length != key->publicKey.size()) {
    delete key;
    return nullptr;
  }
  std::memcpy(key->publicKey.data(), bytes, length);
  return key;
}

EVP_MD_CTX* EVP_MD_CTX_new() { return new EVP_MD_CTX; }
void EVP_MD_CTX_free(EVP_MD_CTX* context) { delete context; }

// Ed25519 hashes the message itself: no digest may be named.
int EVP_DigestSignInit(EVP_MD_CTX* context, EVP_PKEY_CTX**, const EVP_MD* digest, ENGINE*, EVP_PKEY* key) {
  if (context == nullptr || digest != nullptr || key == nullptr || !key->hasSeed) return 0;
  context->key = key;
  return 1;
}

int EVP_DigestSign(EVP_MD_CTX* context, unsigned char* signature, size_t* signatureLength,
                   const unsigned char* message, size_t messageLength) {
  if (context == nullptr || context->key == nullptr || (message == nullptr && messageLength != 0)) return 0;
  if (signature == nullptr || signatureLength == nullptr) {
    return FillBuffer(nullptr, signatureLength, nullptr, sizeof(zentrel::ed25519::Signature)) ? 1 : 0;
  }
  const zentrel::ed25519::Signature made = zentrel::ed25519::Sign(context->key->seed, message, messageLength);
  return FillBuffer(signature, signatureLength, made.data(), made.size()) ? 1 : 0;
}

int EVP_DigestVerifyInit(EVP_MD_CTX* context, EVP_PKEY_CTX**, const EVP_MD* digest, ENGINE*, EVP_PKEY* key) {
  if (context == nullptr || digest != nullptr || key == nullptr) return 0;
  context->key = key;
  return 1;
}

int EVP_DigestVerify(EVP_MD_CTX* context, const unsigned char* signature, size_t signatureLength,
                     const unsigned char* message, size_t messageLength) {
  zentrel::ed25519::Signature given;
  if (context == nullptr || context->key == nullptr || signature == nullptr || signatureLength != given.size() ||
      (message == nullptr && messageLength != 0)) {
    return 0;
  }
  std::memcpy(given.data(), signature, given.size());
  return zentrel::ed25519::Verify(context->key->publicKey, message, messageLength, given) ? 1 : 0;
}
