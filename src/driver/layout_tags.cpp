#include "driver/layout_tags.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace zentrel::driver {
namespace {

constexpr size_t kBlockSize = 0x10000;
constexpr size_t kSignatureOffset = 8;
constexpr uint8_t kAwardFlags = 0x08;
constexpr uint8_t kPhoenixFlags = 0x10;

bool HoldsAnywhere(const uint8_t* rom, size_t size, std::string_view tag) {
  return std::string_view(reinterpret_cast<const char*>(rom), size).find(tag) != std::string_view::npos;
}

bool HoldsSignatureBlock(const uint8_t* rom, size_t size) {
  // Only whole blocks, counted from the first byte, are looked at: of 0x18000 bytes the block at 0
  // is checked and the half block at 0x10000 is not.
  for (size_t block = 0; block + kBlockSize <= size; block += kBlockSize) {
    if (std::memcmp(rom + block + kSignatureOffset, "T!F0", 4) == 0) return true;
  }
  return false;
}

struct Found {
  const char* layout;
  const char* tag;
  uint8_t flags;
};

}  // namespace

std::optional<uint8_t> RecogniseLayout(const uint8_t* rom, size_t size, std::string* decidedBy, std::string* error) {
  std::vector<Found> found;
  // Flags of 0 are a valid answer here, so callers must test the optional itself and not its
  // value.
  if (HoldsSignatureBlock(rom, size)) found.push_back({"Corvane", "T!F0", 0});
  if (HoldsAnywhere(rom, size, "*BS1")) found.push_back({"Award", "*BS1", kAwardFlags});
  if (HoldsAnywhere(rom, size, "BCPSYS")) found.push_back({"Phoenix", "BCPSYS", kPhoenixFlags});
  if (found.size() == 1) {
    *decidedBy = std::string(found[0].layout) + " by its tag \"" + found[0].tag + "\"";
    return found[0].flags;
  }
  if (found.empty()) {
    *error = "no layout's tag (\"T!F0\", \"*BS1\", \"BCPSYS\") is in the chip: write FLAGS in machine.ini";
  } else {
    *error = std::string("the tags of two layouts are in the chip (\"") + found[0].tag + "\" and \"" + found[1].tag +
             "\"): write FLAGS in machine.ini";
  }
  return std::nullopt;
}

}  // namespace zentrel::driver
