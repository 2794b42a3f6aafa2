// Overwriting secrets when they are no longer needed, in a way the compiler keeps.
#pragma once

#include <cstddef>

namespace zentrel::crypto {

inline void Wipe(void* bytes, size_t length) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
  for (size_t i = 0; i < length; ++i) p[i] = 0;
}

}  // namespace zentrel::crypto
