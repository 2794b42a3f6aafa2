/*
 * Gives explicit_bzero a Windows body through SecureZeroMemory; null is ignored.
 */
#include "glibc_compat.h"

#include <windows.h>

extern "C" void explicit_bzero(void* bytes, size_t length) {
  if (bytes) SecureZeroMemory(bytes, length);
}
