// The image layer's micro-benchmarks. Every figure comes with the floor of the same
// bytes (x_memchr, x_memcpy): see docs/performance.md for the goals they are read
// against.
#include <benchmark/benchmark.h>

#include "registrations.h"

int main(int argc, char** argv) {
  zentrel::bench::RegisterMarkerScanBenchmarks();
  zentrel::bench::RegisterLayoutParseBenchmarks();
  zentrel::bench::RegisterByteSearchBenchmarks();
  zentrel::bench::RegisterChecksumBenchmarks();
  zentrel::bench::RegisterVerificationBenchmarks();
  zentrel::bench::RegisterMergeBenchmarks();
  zentrel::bench::RegisterImageLoadBenchmarks();
  zentrel::bench::RegisterRegistryParseBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
