// The marker scan over a whole image buffer: program code, then the image block.
#include "bench_images.h"
#include "byte_floor.h"
#include "image/marker_scan.h"
#include "registrations.h"

namespace zentrel::bench {

void RegisterMarkerScanBenchmarks() {
  for (const uint32_t blocks : kRomSizes) {
    const std::string name = BenchmarkName("MarkerScan", nullptr, blocks);
    // The lambda runs after this loop has ended, so it captures blocks by value.
    benchmark::RegisterBenchmark(name.c_str(), [blocks](benchmark::State& state) {
      const ProgramFile& program = UpdateProgram(layout::Kind::Corvane, blocks);
      int headers = 0;
      EmbeddedScan scan;
      MeasureAgainstFloor(state, program.bytes.data(), program.bytes.size(), [&] {
        // Reset inside the body, so that after any number of runs headers holds the count of the
        // last scan alone.
        headers = 0;
        scan = ScanForEmbeddedImage(program.bytes.data(), program.bytes.size(), [&](const char*) { ++headers; });
        benchmark::DoNotOptimize(scan);
      });
      // Checked once measuring is over, so the test adds nothing to the timed body.
      if (headers != 1 || scan.imageOffset != program.imageOffset) state.SkipWithError("the scan missed the image");
    })->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace zentrel::bench
