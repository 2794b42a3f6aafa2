// The program's own bitmap and icon resources, made in code: the logo (bitmap 138)
// and the program icon (icon 128). Strings come from app/string_table.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/framework/device_context.h"

namespace zentrel::ui {

constexpr uint32_t kLogoBitmapId = 138;
constexpr uint32_t kProgramIconId = 128;
constexpr int kLogoWidth = 512;
constexpr int kLogoHeight = 384;
// The logo as the resource holds it: a BITMAPINFOHEADER, the 24-bit bottom-up
// uncompressed rows and two bytes of padding.
constexpr size_t kLogoResourceBytes = 589866;

// The resource's bytes (empty for an unknown id).
std::vector<uint8_t> BitmapResourceBytes(uint32_t id);
// The same bitmap with a BITMAPFILEHEADER in front: a .bmp file's bytes, as image
// libraries read them.
std::vector<uint8_t> BitmapFileBytes(uint32_t id);
// The decoded bitmap (null for an unknown id); made once and shared.
std::shared_ptr<const DibImage> LoadBitmapResource(uint32_t id);

// An icon: 32 x 32 pixels, 0xAARRGGBB, top row first.
struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};
// Null for an unknown id.
const IconImage* LoadIconResource(uint32_t id);

}  // namespace zentrel::ui
