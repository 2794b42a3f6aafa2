// Carrying the machine's own data areas (DMI data, passwords, logos, ESCD and others)
// from the ROM copy into the new image before it is programmed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/page_context.h"

namespace zentrel {

// Copies every area whose keep bit (ProgramFlags) and found bit (RunStatus) are set
// from RomInfo into the image record, by the rules of the ROM's layout. An area that
// does not lie wholly inside its buffer (the ROM copy, or the image within the page's
// image buffer) is never copied. Every chosen area that the ROM holds and that was not
// copied is noted, with its reason, for LastNotKeptAreas. Returns 1.
int MergeKeptData(GeneralPageContext& page);

// An area the last merge copied: its name as the status lines give it, and where it
// lies in the image.
struct MergedArea {
  const char* name;
  uint32_t offset;
  uint32_t length;
};
// The areas of the last MergeKeptData, in the order they were copied.
const std::vector<MergedArea>& LastMergedAreas();

// A chosen area that the ROM holds and the last merge left behind, and why.
struct NotKeptArea {
  const char* name;
  std::string reason;
};
const std::vector<NotKeptArea>& LastNotKeptAreas();

}  // namespace zentrel
