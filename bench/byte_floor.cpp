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

// memchr stops at a match, and real bytes hold every byte value, so the pass runs over
// a twin of the bytes in which the value looked for has been replaced: one memchr pass
// over as many bytes of the same kind, to the end.
struct Twin {
  std::vector<uint8_t> bytes;
  uint8_t absent = 0;
};

uint8_t RarestByte(const uint8_t* bytes, size_t n) {
  std::array<size_t, 256> counts{};
  for (size_t i = 0; i < n; ++i) ++counts[bytes[i]];
  return static_cast<uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
}

const Twin& TwinOf(const uint8_t* bytes, size_t n) {
  static std::map<std::pair<const uint8_t*, size_t>, std::unique_ptr<Twin>> twins;
  auto& twin = twins[{bytes, n}];
  if (!twin) {
    twin = std::make_unique<Twin>();
    twin->absent = RarestByte(bytes, n);
    twin->bytes.assign(bytes, bytes + n);
    for (uint8_t& byte : twin->bytes) {
      if (byte == twin->absent) byte = static_cast<uint8_t>(twin->absent + 1);
    }
  }
  return *twin;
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

  const Twin& twin = TwinOf(bytes, n);
  uint8_t* destination = CopyDestination(n);
  auto opPass = [&] {
    const double seconds = Time(op);
    if (between) between();
    return seconds;
  };
  auto memchrPass = [&] {
    return Time([&] { benchmark::DoNotOptimize(std::memchr(twin.bytes.data(), twin.absent, n)); });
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
    memchrPass();
    const double memchrSeconds = memchrPass();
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
