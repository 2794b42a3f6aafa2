// The system's steps under LockedBytes and NoCoreDumps (locked_bytes.h): pages that
// stay out of swap and dumps, a wipe the compiler may not leave out, and the switch
// that keeps a crashing process from leaving its memory behind.
#pragma once

#include <cstddef>

namespace zentrel::platform {

// Whole pages for at least `length` bytes, zero-filled, locked where the system lets
// them be and left out of dumps; null without memory. *mapped is their length.
void* MapLockedPages(size_t length, size_t* mapped);
// Wipes the pages, then gives them back.
void UnmapLockedPages(void* pages, size_t mapped);
void WipeBytes(void* bytes, size_t length);

// Called for the first holder of NoCoreDumps and after the last, under its lock.
void StopCoreDumps();
void RestoreCoreDumps();

}  // namespace zentrel::platform
