// The crypto library's signature functions (Ed25519 keys, signing and checking), bound
// on first use. Most runs check no signature; a library linked to the program would be
// mapped, relocated and set up in every run, the help text's included.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace zentrel::platform {

struct SignatureFunctions {
  decltype(&BIO_new_mem_buf) bioNewMemBuf;
  decltype(&BIO_free) bioFree;
  decltype(&PEM_read_bio_PrivateKey) readPrivateKey;
  decltype(&PEM_read_bio_PUBKEY) readPublicKey;
  decltype(&EVP_PKEY_free) keyFree;
  int (*keyId)(const EVP_PKEY*);
  decltype(&EVP_PKEY_get_raw_public_key) rawPublicKey;
  decltype(&EVP_PKEY_new_raw_public_key) newRawPublicKey;
  decltype(&EVP_MD_CTX_new) contextNew;
  decltype(&EVP_MD_CTX_free) contextFree;
  decltype(&EVP_DigestSignInit) signInit;
  decltype(&EVP_DigestSign) sign;
  decltype(&EVP_DigestVerifyInit) verifyInit;
  decltype(&EVP_DigestVerify) verify;
};

// The functions, loaded once; null when the library or one of them is missing (then no
// key is read and no signature is made or holds).
const SignatureFunctions* Signatures();

}  // namespace zentrel::platform
