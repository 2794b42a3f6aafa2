// Which layout an image is of, read from its own tags, and its parse by a layout as the
// updater parses a loaded image: what the tools check and show before anything is built.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/bios_image.h"

namespace zentrel::tools {

struct ParsedImage {
  layout::Kind kind = layout::Kind::Corvane;
  BiosImage record;        // points into the bytes parsed
  uint32_t runStatus = 0;  // the found bits the parse left
};

// Parses `bytes` by the layout, mapped at the top of the 4 GiB space unless `base` is
// given; `loaded` as after an image load (the Phoenix layout's 16-byte tags). Leaves the
// run state of the process reset.
ParsedImage ParseImageAs(layout::Kind kind, std::span<uint8_t> bytes, bool loaded,
                         std::optional<uint32_t> base = std::nullopt);

// The layout whose parse finds a model ID, a flash module and a release date (and, for
// the Corvane layout, its "T!F0" signature), tried as Phoenix, Award, Corvane; none when
// no layout recognises the image.
std::optional<ParsedImage> RecogniseImage(std::span<uint8_t> bytes);

const char* LayoutName(layout::Kind kind);  // "corvane", "award", "phoenix"
std::optional<layout::Kind> LayoutNamed(const std::string& name);

}  // namespace zentrel::tools
