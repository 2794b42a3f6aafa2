// The state a flash sequence finds when it verifies and merges: RomInfo describing a
// copy of the current ROM, parsed and summed as the ROM read leaves it; the image
// record describing the new image inside the page's image buffer, loaded, parsed and
// summed.
#pragma once

#include <cstdint>
#include <vector>

#include "records/windowless_page.h"
#include "records/bios_image.h"

namespace zentrel::bench {

struct LoadedRecords {
  std::vector<uint8_t> romCopy;
  std::vector<uint8_t> imageBuffer;  // the whole update program, as a load reads it
  WindowlessPage page;
};

// The records for the machine of that layout and size, prepared afresh (the run state
// is reset first) in storage kept for the process, so that the bytes stay where the
// floor was measured.
LoadedRecords& PrepareLoadedRecords(layout::Kind kind, uint32_t blocks);

}  // namespace zentrel::bench
