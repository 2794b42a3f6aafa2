// A whole load of an update program, as the silent run makes it: read into the image
// buffer, marker scan, parse and sum. Three forms: a later load (the buffer is there),
// a first load (the buffer is allocated, zero-filled and registered too), and the
// load's work on bytes already in the buffer (read excluded), the figure the goal
// names. All over the whole image buffer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/run_options.h"
#include "records/run_state.h"
#include "bench_images.h"
#include "records/windowless_page.h"
#include "byte_floor.h"
#include "image/bios_image_parser.h"
#include "image/checksum.h"
#include "image/image_loading.h"
#include "image/marker_scan.h"
#include "loaded_records.h"
#include "registrations.h"

namespace zentrel::bench {
namespace {

std::string& ProgramFolder() {
  static std::string folder;
  return folder;
}

void RemoveProgramFolder() {
  if (ProgramFolder().empty()) return;
  std::remove((ProgramFolder() + "zentrel").c_str());
  ::rmdir(ProgramFolder().c_str());
}

// The update program as a file in a folder of its own (it stays in the page cache).
const std::string& WriteProgramFile(layout::Kind kind, uint32_t blocks) {
  if (ProgramFolder().empty()) {
    char pattern[] = "/tmp/zentrel-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) SetupFailed("cannot make a temporary folder");
    ProgramFolder() = std::string(pattern) + "/";
    std::atexit(RemoveProgramFolder);
  }
  const std::vector<uint8_t>& bytes = UpdateProgram(kind, blocks).bytes;
  const std::string path = ProgramFolder() + "zentrel";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    SetupFailed("cannot write " + path);
  }
  return ProgramFolder();
}

// A silent run's state before its load: RomInfo read, the program's own file to load.
// The records' buffer holds the same bytes as the file, for the floor.
const LoadedRecords& PrepareSilentLoad(layout::Kind kind, uint32_t blocks) {
  const std::string& folder = WriteProgramFile(kind, blocks);
  const LoadedRecords& records = PrepareLoadedRecords(kind, blocks);  // RomInfo as the ROM read leaves it
  ImageRecord = BiosImage{};
  ImageRecord.flags = RomInfo.flags;
  RunOptions.imageLoaded = 0;
  RunOptions.autoFlash = 1;
  RunOptions.programDir = folder;
  std::strcpy(RunOptions.exeName, "zentrel");
  return records;
}

void CheckLoaded(benchmark::State& state, layout::Kind kind, uint32_t blocks) {
  if (ExitCode != 0 || ImageRecord.size != NewImage(kind, blocks).bytes.size()) {
    state.SkipWithError("the load did not find the image");
  }
}

void LaterLoadBenchmark(benchmark::State& state, layout::Kind kind, uint32_t blocks) {
  PrepareSilentLoad(kind, blocks);
  WindowlessPage page;
  LoadBiosImage(page);  // allocates the buffer once, as the first load does
  MeasureAgainstFloor(state, page.buffer.start, page.buffer.capacity, [&] { LoadBiosImage(page); });
  CheckLoaded(state, kind, blocks);
  FreeImageBuffer(page.buffer);
}

void FirstLoadBenchmark(benchmark::State& state, layout::Kind kind, uint32_t blocks) {
  const LoadedRecords& records = PrepareSilentLoad(kind, blocks);
  WindowlessPage page;
  MeasureAgainstFloor(state, records.imageBuffer.data(), records.imageBuffer.size(), [&] { LoadBiosImage(page); },
                      [&] {
                        CheckLoaded(state, kind, blocks);
                        FreeImageBuffer(page.buffer);
                      });
}

void InMemoryLoadBenchmark(benchmark::State& state, layout::Kind kind, uint32_t blocks) {
  LoadedRecords& records = PrepareLoadedRecords(kind, blocks);
  uint8_t* buffer = records.imageBuffer.data();
  const size_t n = records.imageBuffer.size();
  MeasureAgainstFloor(state, buffer, n, [&] {
    const EmbeddedScan scan = ScanForEmbeddedImage(buffer, n, [](const char* options) { ApplyOptionString(options); });
    ImageRecord.data = buffer + scan.imageOffset;
    ImageRecord.size = static_cast<uint32_t>(scan.imageSize);
    RunOptions.imageLoaded = 1;
    ParseBiosImage(ImageRecord);
    ComputeChecksum(ImageRecord);
  });
  CheckLoaded(state, kind, blocks);
}

}  // namespace

void RegisterImageLoadBenchmarks() {
  for (const layout::Kind kind : kLayouts) {
    for (const uint32_t blocks : kRomSizes) {
      benchmark::RegisterBenchmark(BenchmarkName("LoadInMemory", LayoutName(kind), blocks).c_str(),
                                   InMemoryLoadBenchmark, kind, blocks)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(BenchmarkName("LoadBiosImage", LayoutName(kind), blocks).c_str(),
                                   LaterLoadBenchmark, kind, blocks)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(BenchmarkName("LoadBiosImageFirst", LayoutName(kind), blocks).c_str(),
                                   FirstLoadBenchmark, kind, blocks)->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace zentrel::bench
