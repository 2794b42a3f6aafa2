#include "bench_images.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

#include "records/run_options.h"
#include "records/run_state.h"
#include "image/award_checksum.h"
#include "image/bios_image_parser.h"
#include "image/checksum.h"
#include "image/image_loading.h"
#include "image/marker_scan.h"

namespace zentrel::bench {
namespace {

// Runs of the fill byte at least this long are unused code space; shorter ones may be
// part of a structure and stay.
constexpr size_t kFillRunLength = 32;

// xorshift64*: fast, and the same bytes on every run.
class PseudoRandom {
 public:
  // A zero state would stay zero under the shifts and XORs and give nothing but zero bytes, so
  // seed 0 becomes 1.
  explicit PseudoRandom(uint64_t seed) : state_(seed ? seed : 1) {}
  uint8_t NextByte() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint8_t>((state_ * 0x2545F4914F6CDD1Dull) >> 56);
  }

 private:
  uint64_t state_;
};

void FillUnusedSpace(std::vector<uint8_t>& bytes, uint8_t fill, uint64_t seed) {
  PseudoRandom random(seed);
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != fill) {
      ++i;
      continue;
    }
    // The whole run is measured before it is touched: 40 fill bytes from offset 100 give end 140
    // and are replaced, while a run of 31 stays.
    size_t end = i;
    while (end < bytes.size() && bytes[end] == fill) ++end;
    if (end - i >= kFillRunLength) {
      for (size_t k = i; k < end; ++k) bytes[k] = random.NextByte();
    }
    // Resuming past the run keeps random bytes that happen to equal the fill from being taken for
    // a new run.
    i = end;
  }
}

// The new code space changed the sums: put the byte that balances them right again.
void RestoreChecksum(tools::BuiltRom& rom, layout::Kind kind) {
  std::vector<uint8_t>& bytes = rom.bytes;
  switch (kind) {
    case layout::Kind::Corvane: {
      // The old balancing byte must not count in the sum. If the rest adds up to 0x1234, the byte
      // becomes 0x100 - 0x34 = 0xCC and the total ends in 0x00. A sum already ending in 0x00 gives
      // 0x100, which the cast cuts to 0.
      bytes[rom.checksumByteOffset] = 0;
      const uint16_t sum = SumBytes(bytes.data(), bytes.size());
      bytes[rom.checksumByteOffset] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
      break;
    }
    case layout::Kind::Award: {
      // The sum runs from the start of the first block to the byte before the checksum.
      const uint16_t sum = SumBytes(bytes.data(), rom.checksumByteOffset);
      // This is the sum's low byte itself, not its complement: 0x1234 gives 0x34. The byte lies
      // outside the summed range, so it needs no clearing first.
      bytes[rom.checksumByteOffset] = static_cast<uint8_t>(sum);
      break;
    }
    case layout::Kind::Phoenix: break;
  }
}

// The filled ROM must still parse, sum and verify as the builder says it does.
void CheckStillAsBuilt(const tools::BuiltRom& rom, layout::Kind kind, const std::string& what) {
  // Parsing depends on global run state and records what it finds there, so the state is reset and
  // an image marked as loaded before the parse.
  ResetRunState();
  RomInfo.physicalAddress = rom.physicalAddress;
  RunOptions.imageLoaded = 1;
  auto record = std::make_unique<BiosImage>();
  record->data = const_cast<uint8_t*>(rom.bytes.data());
  record->size = static_cast<uint32_t>(rom.bytes.size());
  record->flags = rom.flags;
  ParseBiosImage(*record);
  ComputeChecksum(*record);
  if (record->flashModule != record->data + rom.flashModuleOffset) SetupFailed(what + ": flash module moved");
  if (std::string(record->modelId) != rom.modelId) SetupFailed(what + ": model ID changed");
  if (record->releaseDate != rom.releaseDate) SetupFailed(what + ": release date changed");
  // Every expected bit must be set, but extra ones are allowed: with foundBits 0x5, a RunStatus of
  // 0x7 passes and 0x4 fails.
  if ((RunStatus & rom.foundBits) != rom.foundBits) SetupFailed(what + ": an area is no longer found");
  if (kind == layout::Kind::Corvane && (record->checksum & 0xFF) != 0) SetupFailed(what + ": sum is not 0");
  if (kind == layout::Kind::Award && !CheckAwardChecksum(*record)) SetupFailed(what + ": Award checksum fails");
  ResetRunState();
}

std::unique_ptr<tools::BuiltRom> Build(const tools::RomSpec& romSpec, uint64_t seed, const std::string& what) {
  auto rom = std::make_unique<tools::BuiltRom>();
  std::string error;
  if (!tools::BuildRom(romSpec, rom.get(), &error)) SetupFailed(what + ": " + error);
  FillUnusedSpace(rom->bytes, romSpec.codeFill, seed);
  RestoreChecksum(*rom, romSpec.layout);
  CheckStillAsBuilt(*rom, romSpec.layout, what);
  return rom;
}

tools::RomSpec SpecOf(layout::Kind kind, uint32_t blocks) {
  tools::RomSpec romSpec = tools::DefaultRomSpec(kind);
  romSpec.blocks = blocks;
  return romSpec;
}

std::string Describe(layout::Kind kind, uint32_t blocks, const char* which) {
  return std::string(which) + " " + LayoutName(kind) + " ROM of " + std::to_string(blocks) + " blocks";
}

using Key = std::pair<layout::Kind, uint32_t>;

std::vector<uint8_t> OwnExecutable() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that cannot be opened also ends up here. With empty code, the copy loop in
  // UpdateProgram would add nothing and never end.
  if (bytes.empty()) SetupFailed("cannot read /proc/self/exe");
  return bytes;
}

}  // namespace

const char* LayoutName(layout::Kind kind) {
  switch (kind) {
    case layout::Kind::Award: return "award";
    case layout::Kind::Phoenix: return "phoenix";
    case layout::Kind::Corvane: break;
  }
  return "corvane";
}

void SetupFailed(const std::string& what) {
  std::fprintf(stderr, "benchmark setup failed: %s\n", what.c_str());
  // exit still runs the atexit handlers, so a temporary folder registered for removal is deleted
  // on this path too.
  std::exit(2);
}

size_t ImageBufferCapacity(uint32_t blocks) {
  return static_cast<size_t>(blocks) * 0x10000 + kImageBufferSlack;
}

const tools::BuiltRom& CurrentRom(layout::Kind kind, uint32_t blocks) {
  static std::map<Key, std::unique_ptr<tools::BuiltRom>> roms;
  auto& rom = roms[{kind, blocks}];
  if (!rom) rom = Build(SpecOf(kind, blocks), 0x5EED0000u + blocks, Describe(kind, blocks, "current"));
  return *rom;
}

const tools::BuiltRom& NewImage(layout::Kind kind, uint32_t blocks) {
  static std::map<Key, std::unique_ptr<tools::BuiltRom>> images;
  auto& image = images[{kind, blocks}];
  if (!image) {
    // The seed base differs from the one in CurrentRom, so the two images do not get the same
    // random sequence in their filled space.
    image = Build(tools::NewerImageOf(SpecOf(kind, blocks)), 0x0E770000u + blocks, Describe(kind, blocks, "new"));
  }
  return *image;
}

const ProgramFile& UpdateProgram(layout::Kind kind, uint32_t blocks) {
  static std::map<Key, std::unique_ptr<ProgramFile>> programs;
  auto& program = programs[{kind, blocks}];
  if (program) return *program;

  static const std::vector<uint8_t> code = OwnExecutable();
  const std::vector<uint8_t>& image = NewImage(kind, blocks).bytes;
  const size_t capacity = ImageBufferCapacity(blocks);
  // Put together at run time: no benchmark code or data holds the marker whole.
  const std::string block = std::string(kMarkerFirstHalf) + kMarkerSecondHalf + "\r\n" + kHeaderTag +
                            std::string(kOptionStringLength, '0');
  // Code takes whatever the header block and the image leave of the capacity. The subtraction is
  // unsigned, so those two must fit or the length wraps to a huge value.
  const size_t codeLength = capacity - block.size() - image.size();

  program = std::make_unique<ProgramFile>();
  program->bytes.reserve(capacity);
  while (program->bytes.size() < codeLength) {
    // The last copy is cut to fit: 1000 bytes of code for a length of 2500 go in as 1000, 1000 and
    // 500.
    const size_t take = std::min(code.size(), codeLength - program->bytes.size());
    program->bytes.insert(program->bytes.end(), code.begin(), code.begin() + static_cast<ptrdiff_t>(take));
  }
  program->bytes.insert(program->bytes.end(), block.begin(), block.end());
  program->imageOffset = program->bytes.size();
  program->bytes.insert(program->bytes.end(), image.begin(), image.end());

  const EmbeddedScan scan = ScanForEmbeddedImage(program->bytes.data(), program->bytes.size(), nullptr);
  if (scan.imageOffset != program->imageOffset || scan.imageSize != image.size()) {
    SetupFailed("the update program's image is not where it was put");
  }
  return *program;
}

std::string BenchmarkName(const char* what, const char* layoutName, uint32_t blocks) {
  std::string name = what;
  if (layoutName) name += std::string("/") + layoutName;
  return name + "/" + std::to_string(blocks) + "blocks";
}

}  // namespace zentrel::bench
