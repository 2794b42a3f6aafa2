#include "tools/combine_checks.h"

#include <cstring>

#include "image/marker_scan.h"
#include "tools/image_recognition.h"

namespace zentrel::tools {
namespace {

constexpr size_t kBlockSize = 0x10000;

// Stops at the terminator or at the capacity, so a field that fills its whole array is not read
// past its end.
std::string Text(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

bool StartsWith(std::span<const uint8_t> bytes, const char* prefix, size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), prefix, length) == 0;
}

// An ELF or PE program, or a script: never a BIOS image.
bool IsExecutable(std::span<const uint8_t> bytes) {
  return StartsWith(bytes, "\x7f" "ELF", 4) || StartsWith(bytes, "MZ", 2) || StartsWith(bytes, "#!", 2);
}

// Every byte printable or white space: a text file (a BIOS image holds binary code).
bool IsText(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    if (!(b >= 0x20 && b < 0x7F) && b != '\n' && b != '\r' && b != '\t') return false;
  }
  return true;
}

bool HoldsMarker(std::span<const uint8_t> bytes) {
  const std::string marker = std::string(kMarkerFirstHalf) + kMarkerSecondHalf;
  const auto* begin = reinterpret_cast<const char*>(bytes.data());
  return std::string_view(begin, bytes.size()).find(marker) != std::string_view::npos;
}

}  // namespace

ImageFacts CheckImageToPack(std::span<uint8_t> image, const std::string& path) {
  ImageFacts facts;
  if (HoldsMarker(image)) {
    facts.refusal = "the image " + path +
                    " holds the marker line of an image block: the loader would take what follows it as the image";
    return facts;
  }
  if (IsExecutable(image)) {
    facts.doubts.push_back("the image " + path + " is an executable program, not a BIOS image");
  } else if (IsText(image)) {
    facts.doubts.push_back("the image " + path + " is a text file, not a BIOS image");
  }
  if (image.size() % kBlockSize != 0) {
    facts.doubts.push_back("the image " + path + " has " + std::to_string(image.size()) +
                           " bytes, not a whole number of 64 KiB blocks");
  }
  if (const std::optional<ParsedImage> parsed = RecogniseImage(image)) {
    facts.kind = parsed->kind;
    facts.modelId = Text(parsed->record.modelId, sizeof parsed->record.modelId);
    facts.version = Text(parsed->record.version, sizeof parsed->record.version);
    facts.releaseDate = Text(parsed->record.releaseDateText, sizeof parsed->record.releaseDateText);
  } else {
    facts.doubts.push_back("no layout recognises the image " + path +
                           " (no model ID, flash module and release date by the Corvane, Award or Phoenix rules)");
  }
  return facts;
}

}  // namespace zentrel::tools
