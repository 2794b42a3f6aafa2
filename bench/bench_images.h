// The bytes the benchmarks work on: ROMs of each layout at 16 and 65 blocks, the newer
// image of the same machine, and a program file that fills a whole image buffer (the
// ROM size plus 2 MiB: program code, the marker line, the header, the image).
//
// A built ROM leaves its unused code space as one fill byte; a real one holds
// compressed modules there. The benchmark ROMs replace every long run of the fill byte
// with pseudo-random bytes (fixed seeds), the hardest ordinary case for searches that
// skip from one candidate byte to the next, and keep their sums valid. The program code
// in front of the image is this benchmark's own executable, repeated: real x86-64 code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/bios_image.h"
#include "tools/rom_builder.h"

namespace zentrel::bench {

constexpr uint32_t kSmallRomBlocks = 16;
constexpr uint32_t kLargestRomBlocks = 65;

const char* LayoutName(layout::Kind kind);

// The ROM now in the machine, and the newer image for it. Built once, then shared.
const tools::BuiltRom& CurrentRom(layout::Kind kind, uint32_t blocks);
const tools::BuiltRom& NewImage(layout::Kind kind, uint32_t blocks);

// The update program carrying NewImage(kind, blocks): exactly the image buffer's
// capacity, with the image block at its end.
struct ProgramFile {
  std::vector<uint8_t> bytes;
  size_t imageOffset = 0;  // where the image starts, past the marker line and header
};
const ProgramFile& UpdateProgram(layout::Kind kind, uint32_t blocks);

// The image buffer's capacity for a ROM of that many blocks.
size_t ImageBufferCapacity(uint32_t blocks);

// Aborts the benchmark run with a message: a setup that does not hold would measure
// something else.
[[noreturn]] void SetupFailed(const std::string& what);

inline constexpr uint32_t kRomSizes[] = {kSmallRomBlocks, kLargestRomBlocks};
inline constexpr layout::Kind kLayouts[] = {layout::Kind::Corvane, layout::Kind::Award, layout::Kind::Phoenix};

// "<what>/<layout>/<blocks>blocks", or without the layout when it is null.
std::string BenchmarkName(const char* what, const char* layoutName, uint32_t blocks);

}  // namespace zentrel::bench
