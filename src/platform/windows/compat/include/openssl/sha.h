// The SHA-256 call of libcrypto that the program uses, for the Windows build.
#pragma once

#include <cstddef>

constexpr size_t SHA256_DIGEST_LENGTH = 32;

// Writes the 32-byte digest of the bytes to digest and returns it; null on failure.
unsigned char* SHA256(const unsigned char* bytes, size_t length, unsigned char* digest);
