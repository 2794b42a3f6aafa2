// The floor every benchmark is reported beside, measured in the same run over the same
// bytes, in the same place in memory: one memchr pass and one memcpy from them. After the framework's own loop (its Time
// column), rounds of the operation, a memchr pass and a memcpy follow each other, each
// timed on its second pass in a row (the bytes as warm as a pass leaves them); the best
// of each gives the ratios x_memchr and x_memcpy. Taking them in turn lets a busy
// machine slow all three alike.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zentrel::bench {

// Runs op once per iteration; work that must not count goes in `between`, run after
// each pass. Then reports op against the floor over [bytes, bytes + n).
void MeasureAgainstFloor(benchmark::State& state, const uint8_t* bytes, size_t n, const std::function<void()>& op,
                         const std::function<void()>& between = nullptr);

}  // namespace zentrel::bench
