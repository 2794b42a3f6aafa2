// glibc's wipe that the compiler may not drop, for the Windows build.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
void explicit_bzero(void* bytes, size_t length);
#ifdef __cplusplus
}
#endif
