// Each layout's parser over a new image, as a load runs it; and the Phoenix parse of
// the ROM before any load, which runs only the every-byte marker searches.
#include "records/run_state.h"
#include "bench_images.h"
#include "byte_floor.h"
#include "image/bios_image_parser.h"
#include "loaded_records.h"
#include "registrations.h"

namespace zentrel::bench {

void RegisterLayoutParseBenchmarks() {
  for (const layout::Kind kind : kLayouts) {
    for (const uint32_t blocks : kRomSizes) {
      benchmark::RegisterBenchmark(BenchmarkName("ParseBiosImage", LayoutName(kind), blocks).c_str(),
                                   [kind, blocks](benchmark::State& state) {
        PrepareLoadedRecords(kind, blocks);
        MeasureAgainstFloor(state, ImageRecord.data, ImageRecord.size,
                            [] { benchmark::DoNotOptimize(ParseBiosImage(ImageRecord)); });
      })->Unit(benchmark::kMicrosecond);
    }
  }
  for (const uint32_t blocks : kRomSizes) {
    benchmark::RegisterBenchmark(BenchmarkName("ParseBiosImage", "phoenix-rom-before-load", blocks).c_str(),
                                 [blocks](benchmark::State& state) {
      PrepareLoadedRecords(layout::Kind::Phoenix, blocks);
      RunOptions.imageLoaded = 0;
      MeasureAgainstFloor(state, RomInfo.data, RomInfo.size,
                          [] { benchmark::DoNotOptimize(ParseBiosImage(RomInfo)); });
    })->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace zentrel::bench
