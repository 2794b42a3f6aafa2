// The two SHA-256 passes of every update (the seal's over the image block, the backup's
// over the ROM): the program's own pair with its rounds interleaved, against the crypto
// library's digest taken twice, over the same 4 MiB pairs in the same run.
#include <benchmark/benchmark.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/trust/sha256.h"

namespace {

constexpr size_t kLength = 4 * 1024 * 1024;

const std::vector<uint8_t>& Bytes(int which) {
  static const std::array<std::vector<uint8_t>, 2> pair = [] {
    std::mt19937_64 random(31);
    std::vector<uint8_t> a(kLength), b(kLength);
    for (auto* v : {&a, &b}) {
      for (uint8_t& byte : *v) byte = static_cast<uint8_t>(random());
    }
    return std::array<std::vector<uint8_t>, 2>{a, b};
  }();
  return pair[which];
}

void OwnPair(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(zentrel::platform::Sha256Pair(Bytes(0).data(), kLength, Bytes(1).data(), kLength));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kLength);
}

void OwnTwice(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(zentrel::platform::Sha256(Bytes(0).data(), kLength));
    benchmark::DoNotOptimize(zentrel::platform::Sha256(Bytes(1).data(), kLength));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kLength);
}

void LibraryTwice(benchmark::State& state) {
  unsigned char digest[2][SHA256_DIGEST_LENGTH];
  for (auto _ : state) {
    SHA256(Bytes(0).data(), kLength, digest[0]);
    SHA256(Bytes(1).data(), kLength, digest[1]);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kLength);
}

BENCHMARK(OwnPair)->Unit(benchmark::kMillisecond);
BENCHMARK(OwnTwice)->Unit(benchmark::kMillisecond);
BENCHMARK(LibraryTwice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
