// The input of the layout parser targets, and one parse run over it.
//
//   u32  RomInfo.physicalAddress (turns the image's addresses into offsets)
//   u8   mode: bit 0 an image is loaded (RunOptions.imageLoaded); bit 1 the bytes are
//        the ROM copy (RomInfo) rather than a new image; bits 2-3 how much of the bytes
//        the ROM copy holds while a new image is parsed: all, half, none, 64 KiB
//   ...  the image bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zentrel::fuzzing {

namespace parse_mode {
constexpr uint8_t kImageLoaded = 0x1;
constexpr uint8_t kRomCopy = 0x2;
constexpr uint8_t kRomHalf = 0x4;
constexpr uint8_t kRomNone = 0x8;
constexpr uint8_t kRomFirstBlock = 0xC;
}  // namespace parse_mode

std::vector<uint8_t> EncodeParseInput(uint32_t physicalAddress, uint8_t mode, const std::vector<uint8_t>& image);

// Parses the bytes by the layout of layoutFlags, as the record the mode names, twice,
// and aborts unless both parses leave the same sound record.
void RunParseInput(uint32_t layoutFlags, const uint8_t* data, size_t size);

}  // namespace zentrel::fuzzing
