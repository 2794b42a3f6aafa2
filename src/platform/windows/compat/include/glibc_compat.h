// What the program takes from glibc beyond the C library that mingw-w64 has, for the
// Windows build: included into every unit of it.
#pragma once

#include <errno.h>
#include <stddef.h>

// A name that several entries match (the Windows side never reports it: its file
// systems match names without regard to case themselves).
#ifndef ENOTUNIQ
#define ENOTUNIQ 76
#endif

// Windows files are neither links nor sockets to the C runtime.
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(mode) 0
#endif

#ifdef __cplusplus
extern "C" {
#endif
// A wipe that the compiler may not drop.
void explicit_bzero(void* bytes, size_t length);
#ifdef __cplusplus
}
#endif
