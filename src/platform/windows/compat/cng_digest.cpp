/*
 * Implements the libcrypto calls declared in the compat headers with CNG and SecureZeroMemory, so
 * callers keep the OpenSSL signatures.
 */
#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "openssl/crypto.h"
#include "openssl/sha.h"

unsigned char* SHA256(const unsigned char* bytes, size_t length, unsigned char* digest) {
  // CNG takes the length as a 32-bit ULONG, so a longer input is refused rather than hashed in
  // part.
  if (digest == nullptr || length > 0xFFFFFFFFu) return nullptr;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
  ok = ok && BCryptHashData(hash, const_cast<PUCHAR>(bytes), static_cast<ULONG>(length), 0) == 0;
  ok = ok && BCryptFinishHash(hash, digest, SHA256_DIGEST_LENGTH, 0) == 0;
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok ? digest : nullptr;
}

void OPENSSL_cleanse(void* bytes, size_t length) {
  if (bytes) SecureZeroMemory(bytes, length);
}

int CRYPTO_memcmp(const void* a, const void* b, size_t length) {
  const auto* x = static_cast<const volatile unsigned char*>(a);
  const auto* y = static_cast<const volatile unsigned char*>(b);
  unsigned char difference = 0;
  // Differences gather without an early exit: 0x41 against 0x43 leaves 0x02, which later equal
  // bytes cannot clear.
  for (size_t i = 0; i < length; ++i) difference |= static_cast<unsigned char>(x[i] ^ y[i]);
  return difference;
}
