#include "image/bios_info_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host/smbios_version.h"

namespace zentrel {
namespace {

// Labels: each begins with one space; the spaces around the colon are part of it.
constexpr const char* kVendorLabel = " BIOS Vendor      :  ";
// The ROM list and the new image list have separate labels because their spacing around the colon
// differs.
constexpr const char* kRomVersionLabel = " BIOS Version      :  ";
constexpr const char* kRomSerialLabel = " BIOS Serial No :  ";
constexpr const char* kReleaseDateLabel = " Release Date   :  ";
constexpr const char* kBuildTimeLabel = " BIOS Build Time :  ";
constexpr const char* kRomChecksumLabel = " CheckSum       :  0x";
constexpr const char* kAddressLabel = " ROM Physical Address : 0x";
constexpr const char* kRomTypeLabel = " Flash ROM Type :  ";
constexpr const char* kNewVersionLabel = " BIOS Version   : ";
constexpr const char* kNewSerialLabel = " BIOS Serial No : ";
constexpr const char* kNewChecksumLabel = " CheckSum       : 0x";

// A fixed-size text field of a record: up to its terminator or its end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  // The array size comes from the template argument, so a field filled to its last byte is still
  // read within bounds.
  return std::string(field, strnlen(field, N));
}

const char* VendorName(uint32_t flags) {
  switch (layout::Of(flags)) {
    case layout::Kind::Award: return "Award";
    case layout::Kind::Phoenix: return "Phoenix";
    default: return "Corvane";
  }
}

// Phoenix shows date and time together under the build time label; the other layouts show the
// release date alone.
std::string DateLine(const BiosImage& image, bool phoenix) {
  if (phoenix)
    return ComposeInfoLine(kBuildTimeLabel, FieldText(image.releaseDateText) + " " + FieldText(image.buildTimeText));
  return ComposeInfoLine(kReleaseDateLabel, FieldText(image.releaseDateText));
}

}  // namespace

std::string ComposeInfoLine(const std::string& label, const std::string& value) {
  std::string line = label + value;
  // The label counts towards the limit, so a long value loses its end and the label stays whole.
  if (line.size() > kInfoLineMaxChars) line.resize(kInfoLineMaxChars);
  return line;
}

std::string HexValue(uint32_t value) {
  // Eight digits and a terminator are the most a 32-bit value needs.
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

std::string TextInImage(const BiosImage& image, const uint8_t* text) {
  if (!text || !image.data) return {};
  // Compared as addresses: the pointer may come from anywhere.
  const auto begin = reinterpret_cast<uintptr_t>(image.data);
  const auto at = reinterpret_cast<uintptr_t>(text);
  // The lower bound is tested first because the subtraction would wrap for an address before the
  // data. With data at 0x1000 and a size of 0x100, a text at 0x10F0 passes and has 0x10 bytes
  // available.
  if (at < begin || at - begin >= image.size) return {};
  const size_t available = image.size - (at - begin);
  const auto* terminator = static_cast<const uint8_t*>(std::memchr(text, 0, available));
  // A text with no terminator before the end of the data is taken up to that end.
  const size_t length = terminator ? static_cast<size_t>(terminator - text) : available;
  // No line holds more than kInfoLineMaxChars, so nothing longer is needed.
  return std::string(reinterpret_cast<const char*>(text), std::min(length, kInfoLineMaxChars));
}

int FillRomInfoList(LineList& list) {
  const BiosImage& rom = RomInfo;
  const bool phoenix = layout::Of(rom.flags) == layout::Kind::Phoenix;
  if (list.GetCount() > 0) list.ResetContent();
  list.AddLine(ComposeInfoLine(kVendorLabel, VendorName(rom.flags)));
  std::string version;
  if (phoenix) {
    // The result is not checked: `version` starts empty, and the line is added whatever the query
    // returns.
    platform::QueryBiosVersion(&version);
  } else {
    version = FieldText(rom.version);
  }
  list.AddLine(ComposeInfoLine(kRomVersionLabel, version));
  // The serial number is a pointer into the image, not a field of its own, so it needs the bounds
  // check of TextInImage.
  if (!phoenix) list.AddLine(ComposeInfoLine(kRomSerialLabel, TextInImage(rom, rom.serialNumber)));
  list.AddLine(DateLine(rom, phoenix));
  list.AddLine(ComposeInfoLine(kRomChecksumLabel, HexValue(rom.checksum)));
  list.AddLine(ComposeInfoLine(kAddressLabel, HexValue(rom.physicalAddress)));
  const std::string romType = FieldText(rom.romTypeText);
  // An empty ROM type gets no line at all, unlike the other values, which leave their label
  // standing alone.
  if (!romType.empty()) list.InsertLine(-1, ComposeInfoLine(kRomTypeLabel, romType));
  return 1;
}

int FillNewBiosInfoList(LineList& list) {
  const BiosImage& image = ImageRecord;
  // Taken from RomInfo, not from the image's own flags, so the new image's lines match the kind
  // shown for the current ROM.
  const bool phoenix = layout::Of(RomInfo.flags) == layout::Kind::Phoenix;
  list.ResetContent();
  list.AddLine(ComposeInfoLine(kNewVersionLabel, FieldText(image.version)));
  if (!phoenix) list.AddLine(ComposeInfoLine(kNewSerialLabel, TextInImage(image, image.serialNumber)));
  list.AddLine(DateLine(image, phoenix));
  list.AddLine(ComposeInfoLine(kNewChecksumLabel, HexValue(image.checksum)));
  return 1;
}

}  // namespace zentrel
