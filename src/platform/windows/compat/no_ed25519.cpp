// Ed25519 on Windows: CNG has none, so no key is read and no signature holds. A signed
// image is therefore refused as damaged rather than taken unchecked.
#include "openssl/bio.h"
#include "openssl/evp.h"
#include "openssl/pem.h"

struct bio_st {};
struct evp_md_ctx_st {};

BIO* BIO_new_mem_buf(const void*, int) { return new BIO; }
int BIO_free(BIO* bio) {
  delete bio;
  return 1;
}

EVP_PKEY* PEM_read_bio_PrivateKey(BIO*, EVP_PKEY**, pem_password_cb*, void*) { return nullptr; }
EVP_PKEY* PEM_read_bio_PUBKEY(BIO*, EVP_PKEY**, pem_password_cb*, void*) { return nullptr; }

void EVP_PKEY_free(EVP_PKEY*) {}
int EVP_PKEY_id(const EVP_PKEY*) { return 0; }
int EVP_PKEY_get_raw_public_key(const EVP_PKEY*, unsigned char*, size_t*) { return 0; }
EVP_PKEY* EVP_PKEY_new_raw_public_key(int, ENGINE*, const unsigned char*, size_t) { return nullptr; }
EVP_MD_CTX* EVP_MD_CTX_new() { return new EVP_MD_CTX; }
void EVP_MD_CTX_free(EVP_MD_CTX* context) { delete context; }
int EVP_DigestSignInit(EVP_MD_CTX*, EVP_PKEY_CTX**, const EVP_MD*, ENGINE*, EVP_PKEY*) { return 0; }
int EVP_DigestSign(EVP_MD_CTX*, unsigned char*, size_t*, const unsigned char*, size_t) { return 0; }
int EVP_DigestVerifyInit(EVP_MD_CTX*, EVP_PKEY_CTX**, const EVP_MD*, ENGINE*, EVP_PKEY*) { return 0; }
int EVP_DigestVerify(EVP_MD_CTX*, const unsigned char*, size_t, const unsigned char*, size_t) { return 0; }
