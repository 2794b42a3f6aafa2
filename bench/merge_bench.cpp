// MergeKeptData with every keep bit, on a ROM and image that carry every area of
// their layout; the floor is over as many bytes as the merge copies.
#include "records/run_state.h"
#include "bench_images.h"
#include "byte_floor.h"
#include "image/keep_data_merge.h"
#include "loaded_records.h"
#include "registrations.h"

namespace zentrel::bench {
namespace {

size_t AreaBytes(const tools::BuiltRom& rom) {
  size_t total = 0;
  for (const auto& [name, area] : rom.areas) total += area.length;
  return total;
}

}  // namespace

void RegisterMergeBenchmarks() {
  for (const layout::Kind kind : kLayouts) {
    for (const uint32_t blocks : kRomSizes) {
      benchmark::RegisterBenchmark(BenchmarkName("MergeKeptData", LayoutName(kind), blocks).c_str(),
                                   [kind, blocks](benchmark::State& state) {
        LoadedRecords& records = PrepareLoadedRecords(kind, blocks);
        ProgramFlags = flags::kKeepAllInteractive;
        MeasureAgainstFloor(state, ImageRecord.data, AreaBytes(NewImage(kind, blocks)),
                            [&] { benchmark::DoNotOptimize(MergeKeptData(records.page)); });
        // Every area must have come across: the ROM's fill, not the image's.
        for (const auto& [name, area] : NewImage(kind, blocks).areas) {
          const size_t last = area.offset + area.length - 1;
          if (ImageRecord.data[last] != records.romCopy[last]) state.SkipWithError("an area was not merged");
        }
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace zentrel::bench
