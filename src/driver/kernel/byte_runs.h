// The byte-run functions the request core copies and compares with: the C library's
// names, which the kernel exports (and the compiler may call on its own even in a
// freestanding build). Included by the core's own sources only, never beside the C
// library's headers.
#pragma once

#include <stddef.h>

extern "C" {
void* memcpy(void* target, const void* source, size_t length);
void* memset(void* target, int value, size_t length);
int memcmp(const void* a, const void* b, size_t length);
}
