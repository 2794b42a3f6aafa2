// The Ed25519 calls of libcrypto that the image seal makes, for the Windows build. CNG
// has no Ed25519: they are answered by the project's own (src/crypto), reading the
// same PEM key files and making the same signatures as libcrypto.
#pragma once

#include <cstddef>

struct evp_pkey_st;
struct evp_md_ctx_st;
struct engine_st;
struct evp_md_st;
struct evp_pkey_ctx_st;
using EVP_PKEY = evp_pkey_st;
using EVP_MD_CTX = evp_md_ctx_st;
using ENGINE = engine_st;
using EVP_MD = evp_md_st;
using EVP_PKEY_CTX = evp_pkey_ctx_st;

constexpr int EVP_PKEY_ED25519 = 1087;

void EVP_PKEY_free(EVP_PKEY* key);
int EVP_PKEY_id(const EVP_PKEY* key);
int EVP_PKEY_get_raw_public_key(const EVP_PKEY* key, unsigned char* bytes, size_t* length);
EVP_PKEY* EVP_PKEY_new_raw_public_key(int type, ENGINE* engine, const unsigned char* bytes, size_t length);
EVP_MD_CTX* EVP_MD_CTX_new();
void EVP_MD_CTX_free(EVP_MD_CTX* context);
int EVP_DigestSignInit(EVP_MD_CTX* context, EVP_PKEY_CTX** keyContext, const EVP_MD* digest, ENGINE* engine,
                       EVP_PKEY* key);
int EVP_DigestSign(EVP_MD_CTX* context, unsigned char* signature, size_t* signatureLength,
                   const unsigned char* message, size_t messageLength);
int EVP_DigestVerifyInit(EVP_MD_CTX* context, EVP_PKEY_CTX** keyContext, const EVP_MD* digest, ENGINE* engine,
                         EVP_PKEY* key);
int EVP_DigestVerify(EVP_MD_CTX* context, const unsigned char* signature, size_t signatureLength,
                     const unsigned char* message, size_t messageLength);
