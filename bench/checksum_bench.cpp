// The image sum over a whole image, and the Award checksum test: as a built image has
// it (markers in the first block, an 8 KiB sum), and for an image without its end
// marker, where the last marker search runs over every byte.
#include <memory>

#include "records/run_state.h"
#include "bench_images.h"
#include "byte_floor.h"
#include "image/award_checksum.h"
#include "image/byte_search.h"
#include "image/checksum.h"
#include "loaded_records.h"
#include "registrations.h"

namespace zentrel::bench {
namespace {

void ComputeChecksumBenchmark(benchmark::State& state, uint32_t blocks) {
  PrepareLoadedRecords(layout::Kind::Corvane, blocks);
  MeasureAgainstFloor(state, ImageRecord.data, ImageRecord.size,
                      [] { benchmark::DoNotOptimize(ComputeChecksum(ImageRecord)); });
}

void AwardChecksumBenchmark(benchmark::State& state, uint32_t blocks) {
  const tools::BuiltRom& image = NewImage(layout::Kind::Award, blocks);
  auto record = std::make_unique<BiosImage>();
  record->data = const_cast<uint8_t*>(image.bytes.data());
  record->size = static_cast<uint32_t>(image.bytes.size());
  if (!CheckAwardChecksum(*record)) SetupFailed("the Award image fails its checksum");
  // What it reads: the summed bytes up to the checksum byte (the markers lie inside).
  MeasureAgainstFloor(state, image.bytes.data(), image.checksumByteOffset + 1,
                      [&] { benchmark::DoNotOptimize(CheckAwardChecksum(*record)); });
}

void AwardChecksumWithoutEndBenchmark(benchmark::State& state, uint32_t blocks) {
  static std::vector<uint8_t> bytes;
  bytes = NewImage(layout::Kind::Award, blocks).bytes;
  const auto end = FindFirst(bytes.data(), bytes.size(), "*BBSS*");
  if (!end) SetupFailed("the Award image has no end marker");
  bytes[*end] = '#';
  auto record = std::make_unique<BiosImage>();
  record->data = bytes.data();
  record->size = static_cast<uint32_t>(bytes.size());
  MeasureAgainstFloor(state, bytes.data(), bytes.size(),
                      [&] { benchmark::DoNotOptimize(CheckAwardChecksum(*record)); });
}

}  // namespace

void RegisterChecksumBenchmarks() {
  for (const uint32_t blocks : kRomSizes) {
    benchmark::RegisterBenchmark(BenchmarkName("ComputeChecksum", nullptr, blocks).c_str(), ComputeChecksumBenchmark,
                                 blocks)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchmarkName("CheckAwardChecksum", nullptr, blocks).c_str(), AwardChecksumBenchmark,
                                 blocks)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(BenchmarkName("CheckAwardChecksum", "no-end-marker", blocks).c_str(),
                                 AwardChecksumWithoutEndBenchmark, blocks)->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace zentrel::bench
