// Each benchmark file registers its benchmarks for both ROM sizes and every layout.
#pragma once

namespace zentrel::bench {

void RegisterMarkerScanBenchmarks();
void RegisterLayoutParseBenchmarks();
void RegisterByteSearchBenchmarks();
void RegisterChecksumBenchmarks();
void RegisterVerificationBenchmarks();
void RegisterMergeBenchmarks();
void RegisterImageLoadBenchmarks();
void RegisterRegistryParseBenchmarks();

}  // namespace zentrel::bench
