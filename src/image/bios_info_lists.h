// The two information lists of the General page: what is known of the BIOS in the
// ROM (from RomInfo) and of the new image (from the image record). Each line is a
// fixed label followed by its value, at most 99 characters.
#pragma once

#include <string>

#include "records/page_context.h"
#include "records/bios_image.h"

namespace zentrel {

constexpr size_t kInfoLineMaxChars = 99;

// Fills the ROM BIOS Information list from RomInfo (its old lines removed first).
// For the Phoenix layout the version comes from the machine's SMBIOS version; a
// failed query leaves the label alone. Returns 1.
int FillRomInfoList(LineList& list);

// Fills the New BIOS Information list from the image record, by the layout of the
// current ROM. Returns 1.
int FillNewBiosInfoList(LineList& list);

// A label and its value, cut to kInfoLineMaxChars.
std::string ComposeInfoLine(const std::string& label, const std::string& value);
// Lowercase hexadecimal without leading zeros; 0 is "0".
std::string HexValue(uint32_t value);
// The terminated text at `text` inside the record's data (null, or outside the data:
// empty); never reads past the data.
std::string TextInImage(const BiosImage& image, const uint8_t* text);

}  // namespace zentrel
