// What zentrel-inspect prints: a parsed image field by field, and the embedded block of
// an update program (where it starts, its option string position by position, its
// seal), as "name: value" lines or as one JSON document.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "image/seal_check.h"
#include "records/bios_image.h"

namespace zentrel::tools {

struct EmbeddedBlock {
  size_t markerOffset = 0;
  std::optional<size_t> headerOffset;
  size_t imageOffset = 0;
  size_t imageSize = 0;
  std::string optionString;  // empty without a header
  SealCheck seal;
};

// The block the updater's loader would take from the bytes; none without a marker.
std::optional<EmbeddedBlock> FindEmbeddedBlock(std::span<const uint8_t> bytes);

// The report of a parsed record with the RunStatus it left.
std::string InspectReport(const BiosImage& record, uint32_t runStatus, bool loaded);
nlohmann::ordered_json InspectJson(const BiosImage& record, uint32_t runStatus, bool loaded);

std::string BlockReport(const EmbeddedBlock& block);
nlohmann::ordered_json BlockJson(const EmbeddedBlock& block);

}  // namespace zentrel::tools
