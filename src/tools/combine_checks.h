// What zentrel-combine checks of an image before it packs it: the layout that
// recognises it, what that parse finds, and why an image would not be one at all.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "records/bios_image.h"

namespace zentrel::tools {

struct ImageFacts {
  std::optional<layout::Kind> kind;  // none: no layout recognises the image
  std::string modelId, version, releaseDate;
  // Reasons that --force may override: no layout, not whole blocks, an executable, text.
  std::vector<std::string> doubts;
  // A reason nothing overrides: the marker line inside the image.
  std::string refusal;
};

ImageFacts CheckImageToPack(std::span<uint8_t> image, const std::string& path);

}  // namespace zentrel::tools
