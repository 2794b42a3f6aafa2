// The every-byte marker searches over a whole image that holds none of them: the
// search runs to the end, as it does for an image that lacks its marker.
#include "bench_images.h"
#include "byte_floor.h"
#include "image/byte_search.h"
#include "registrations.h"

namespace zentrel::bench {

void RegisterByteSearchBenchmarks() {
  for (const char* needle : {"DEVEL", "BCPSYS", "-lh5-", "*BS1", "*BBSS*"}) {
    for (const uint32_t blocks : kRomSizes) {
      const std::string what = std::string("FindFirst/") + needle;
      benchmark::RegisterBenchmark(BenchmarkName(what.c_str(), nullptr, blocks).c_str(),
                                   [needle, blocks](benchmark::State& state) {
        // The Corvane image carries none of the other layouts' markers.
        const std::vector<uint8_t>& bytes = NewImage(layout::Kind::Corvane, blocks).bytes;
        if (FindFirst(bytes.data(), bytes.size(), needle)) SetupFailed(std::string("the image holds ") + needle);
        MeasureAgainstFloor(state, bytes.data(), bytes.size(),
                            [&] { benchmark::DoNotOptimize(FindFirst(bytes.data(), bytes.size(), needle)); });
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace zentrel::bench
