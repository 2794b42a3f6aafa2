#include "tools/image_recognition.h"

#include "records/run_state.h"
#include "image/bios_image_parser.h"
#include "image/byte_reader.h"
#include "image/checksum.h"
#include "image/rom_digest.h"

namespace zentrel::tools {
namespace {

constexpr size_t kBlockSize = 0x10000;

// Corvane has no flag of its own: it is the layout with neither of the others set.
uint32_t FlagsOf(layout::Kind kind) {
  switch (kind) {
    case layout::Kind::Award: return layout::kAward;
    case layout::Kind::Phoenix: return layout::kPhoenix;
    case layout::Kind::Corvane: break;
  }
  return 0;
}

bool HasCorvaneSignature(std::span<const uint8_t> bytes) {
  const ByteReader reader(bytes.data(), bytes.size());
  for (size_t block = 0; block * kBlockSize < bytes.size(); ++block) {
    if (reader.Matches(block * kBlockSize + 8, "T!F0")) return true;
  }
  return false;
}

bool Recognised(const ParsedImage& parsed, std::span<const uint8_t> bytes) {
  const BiosImage& r = parsed.record;
  if (r.modelId[0] == '\0' || r.flashModule == nullptr || r.releaseDate == 0) return false;
  return parsed.kind != layout::Kind::Corvane || HasCorvaneSignature(bytes);
}

}  // namespace

ParsedImage ParseImageAs(layout::Kind kind, std::span<uint8_t> bytes, bool loaded, std::optional<uint32_t> base) {
  ResetRunState();
  RunOptions.imageLoaded = loaded ? 1 : 0;
  // The record parsed is RomInfo itself: the Phoenix layout places RomInfo's areas by
  // the table of the image it parses.
  RomInfo.physicalAddress = base ? *base : static_cast<uint32_t>(0x100000000ull - bytes.size());
  RomInfo.size = static_cast<uint32_t>(bytes.size());
  ForgetRomDigest();
  RomInfo.data = bytes.data();
  RomInfo.flags = FlagsOf(kind);
  ParseBiosImage(RomInfo);
  ComputeChecksum(RomInfo);
  ParsedImage parsed;
  parsed.kind = kind;
  parsed.record = RomInfo;
  parsed.runStatus = RunStatus;
  ResetRunState();
  return parsed;
}

std::optional<ParsedImage> RecogniseImage(std::span<uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
  for (layout::Kind kind : {layout::Kind::Phoenix, layout::Kind::Award, layout::Kind::Corvane}) {
    ParsedImage parsed = ParseImageAs(kind, bytes, true);
    if (Recognised(parsed, bytes)) return parsed;
  }
  return std::nullopt;
}

const char* LayoutName(layout::Kind kind) {
  switch (kind) {
    case layout::Kind::Award: return "award";
    case layout::Kind::Phoenix: return "phoenix";
    case layout::Kind::Corvane: break;
  }
  return "corvane";
}

std::optional<layout::Kind> LayoutNamed(const std::string& name) {
  // Compares with LayoutName, so both directions share one set of names; case matters.
  for (layout::Kind kind : {layout::Kind::Corvane, layout::Kind::Award, layout::Kind::Phoenix}) {
    if (name == LayoutName(kind)) return kind;
  }
  return std::nullopt;
}

}  // namespace zentrel::tools
