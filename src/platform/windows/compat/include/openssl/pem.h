// The PEM key readers of libcrypto that the image seal calls, for the Windows build.
#pragma once

#include "openssl/bio.h"
#include "openssl/evp.h"

using pem_password_cb = int(char* buffer, int size, int rwflag, void* userdata);

EVP_PKEY* PEM_read_bio_PrivateKey(BIO* bio, EVP_PKEY** key, pem_password_cb* callback, void* userdata);
EVP_PKEY* PEM_read_bio_PUBKEY(BIO* bio, EVP_PKEY** key, pem_password_cb* callback, void* userdata);
