// Which wide instructions the processor offers, asked once. The searches over whole
// images use them where they are there and fall back to their plain loops elsewhere.
#pragma once

namespace zentrel {

inline bool HasAvx2() {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace zentrel
