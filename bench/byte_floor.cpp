#include "byte_floor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zentrel::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMinimumRounds = 10;
constexpr int kMaximumRounds = 500;
constexpr double kMinimumSeconds = 0.1;

// memchr stops at a match, and real bytes hold every byte value. So that its pass
// runs to the end over the very bytes the operation reads (as warm as the operation
// finds them, in the same place in the caches), the rarest value is replaced in place
// for the floor's passes and put back before the operation runs again.
struct RareByte {
  uint8_t value = 0;
  std::vector<size_t> positions;
};

const RareByte& RareByteOf(const uint8_t* bytes, size_t n) {
  static std::map<std::pair<const uint8_t*, size_t>, std::unique_ptr<RareByte>> found;
  auto& rare = found[{bytes, n}];
  if (!rare) {
    rare = std::make_unique<RareByte>();
    std::array<size_t, 256> counts{};
    for (size_t i = 0; i < n; ++i) ++counts[bytes[i]];
    rare->value = static_cast<uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
    for (size_t i = 0; i < n; ++i) {
      if (bytes[i] == rare->value) rare->positions.push_back(i);
    }
  }
  return *rare;
}

// The benchmarks own the bytes they measure; they are changed only between passes.
void ReplaceRareByte(const uint8_t* bytes, const RareByte& rare, bool hide) {
  auto* writable = const_cast<uint8_t*>(bytes);
  const uint8_t value = hide ? static_cast<uint8_t>(rare.value + 1) : rare.value;
  for (const size_t position : rare.positions) writable[position] = value;
}

// The memcpy destination, touched before it is timed: no page faults in the figures.
uint8_t* CopyDestination(size_t n) {
  static std::vector<uint8_t> destination;
  if (destination.size() < n) destination.assign(n, 0);
  return destination.data();
}

template <typename Pass>
double Time(Pass&& pass) {
  const Clock::time_point start = Clock::now();
  pass();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

void MeasureAgainstFloor(benchmark::State& state, const uint8_t* bytes, size_t n, const std::function<void()>& op,
                         const std::function<void()>& between) {
  for (auto _ : state) {
    op();
    if (between) {
      state.PauseTiming();
      between();
      state.ResumeTiming();
    }
  }
  if (n == 0) return;

  const RareByte& rare = RareByteOf(bytes, n);
  uint8_t* destination = CopyDestination(n);
  auto opPass = [&] {
    const double seconds = Time(op);
    if (between) between();
    return seconds;
  };
  auto memchrPass = [&] {
    return Time([&] { benchmark::DoNotOptimize(std::memchr(bytes, rare.value, n)); });
  };
  auto memcpyPass = [&] {
    return Time([&] {
      std::memcpy(destination, bytes, n);
      benchmark::ClobberMemory();
    });
  };
  // Each is timed on its second pass in a row, so that all three find their bytes as
  // warm as a pass over them leaves them.
  double bestOp = 1e30, bestMemchr = 1e30, bestMemcpy = 1e30, total = 0;
  for (int round = 0; round < kMaximumRounds && (round < kMinimumRounds || total < kMinimumSeconds); ++round) {
    opPass();
    const double opSeconds = opPass();
    ReplaceRareByte(bytes, rare, true);
    memchrPass();
    const double memchrSeconds = memchrPass();
    ReplaceRareByte(bytes, rare, false);
    memcpyPass();
    const double memcpySeconds = memcpyPass();
    bestOp = std::min(bestOp, opSeconds);
    bestMemchr = std::min(bestMemchr, memchrSeconds);
    bestMemcpy = std::min(bestMemcpy, memcpySeconds);
    total += 2 * (opSeconds + memchrSeconds + memcpySeconds);
  }

  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  state.counters["bytes"] = static_cast<double>(n);
  state.counters["best_us"] = bestOp * 1e6;
  state.counters["memchr_us"] = bestMemchr * 1e6;
  state.counters["memcpy_us"] = bestMemcpy * 1e6;
  state.counters["x_memchr"] = bestOp / bestMemchr;
  state.counters["x_memcpy"] = bestOp / bestMemcpy;
}

}  // namespace zentrel::bench
