// Each VerifyImage variant with all four verify bits, on a newer image that passes.
#include "records/run_state.h"
#include "bench_images.h"
#include "byte_floor.h"
#include "image/image_verification.h"
#include "loaded_records.h"
#include "registrations.h"

namespace zentrel::bench {

void RegisterVerificationBenchmarks() {
  for (const layout::Kind kind : kLayouts) {
    for (const uint32_t blocks : kRomSizes) {
      // Kind and blocks are captured by value, since the body runs only after these loops have
      // ended.
      benchmark::RegisterBenchmark(BenchmarkName("VerifyImage", LayoutName(kind), blocks).c_str(),
                                   [kind, blocks](benchmark::State& state) {
        LoadedRecords& records = PrepareLoadedRecords(kind, blocks);
        // Set after the preparation, which resets the run state.
        ProgramFlags = flags::kVerifySize | flags::kVerifyModelId | flags::kVerifyChecksum | flags::kVerifyReleaseDate;
        // One untimed call comes first: a refusal could return early, and the figure would then
        // cover only part of the checks.
        if (VerifyImage(records.page) != verify::kAccepted) SetupFailed("the new image is refused");
        MeasureAgainstFloor(state, ImageRecord.data, ImageRecord.size,
                            [&] { benchmark::DoNotOptimize(VerifyImage(records.page)); });
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace zentrel::bench
