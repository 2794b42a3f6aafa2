// The wipe and the constant-time comparison of libcrypto that the program uses, for
// the Windows build.
#pragma once

#include <cstddef>

// Overwrites the bytes with zeros in a way the compiler cannot drop.
void OPENSSL_cleanse(void* bytes, size_t length);
// 0 when equal; takes as long whatever the bytes hold.
int CRYPTO_memcmp(const void* a, const void* b, size_t length);
