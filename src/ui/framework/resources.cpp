/*
 * Draws the logo and the program icon from small letter patterns and hands them out as decoded
 * images or as bitmap bytes. The logo is painted once, on first use, and both LoadBitmapResource
 * and BitmapResourceBytes read that one image. BitmapFileBytes puts a file header in front of the
 * resource bytes, so the two byte forms cannot differ in their pixels.
 */
#include "ui/framework/resources.h"

#include <array>
#include <cstring>

namespace zentrel::ui {
namespace {

// With 512 * 384 * 3 = 589824 bytes of pixels these give the size of the resource: 40 + 589824 + 2
// = 589866, which is kLogoResourceBytes.
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kTrailingPadBytes = 2;

// 5 x 7 block glyphs of the letters the logo spells.
struct Glyph {
  char letter;
  std::array<const char*, 7> rows;
};
constexpr Glyph kGlyphs[] = {
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
};

// Null for a letter without a pattern. MakeLogo then leaves a gap, while MakeIcon relies on Z
// being in the table.
const Glyph* FindGlyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.letter == c) return &g;
  return nullptr;
}

// Low byte first, as bitmap headers need it whatever the processor's byte order: 24 becomes 18 00
// in hex. The vector must already reach past the last byte written, as nothing grows it here.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The logo: a vertical gradient from deep blue to teal with the program's name in
// white blocks across the middle and a thin light band under it.
DibImage MakeLogo() {
  DibImage image;
  image.width = kLogoWidth;
  image.height = kLogoHeight;
  image.pixels.assign(image.RowStride() * static_cast<size_t>(image.height), 0);
  auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Callers count y from the top but rows are stored bottom-up: y = 0 goes to row 383 and y =
    // 383 to row 0. Each pixel is stored as blue, green, red.
    const size_t row = static_cast<size_t>(image.height - 1 - y);
    const size_t at = row * image.RowStride() + static_cast<size_t>(x) * 3;
    image.pixels[at] = b;
    image.pixels[at + 1] = g;
    image.pixels[at + 2] = r;
  };
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Runs from 0 in the top row to 255 in the bottom one, so the colour goes from (10, 30, 110)
      // to (41, 157, 195) and no channel overflows its byte.
      const int t = y * 255 / (image.height - 1);
      set(x, y, static_cast<uint8_t>(10 + t / 8), static_cast<uint8_t>(30 + t / 2), static_cast<uint8_t>(110 + t / 3));
    }
  }
  const char* name = "ZENTREL";
  constexpr int kBlock = 8;
  // Five blocks of letter and one of space. The last letter needs no space after it, so seven
  // letters are 7 * 48 - 8 = 328 pixels wide, which puts left at 92 and top at 164.
  constexpr int kAdvance = 6 * kBlock;
  const int letters = static_cast<int>(std::strlen(name));
  const int textWidth = letters * kAdvance - kBlock;
  const int left = (image.width - textWidth) / 2;
  const int top = (image.height - 7 * kBlock) / 2;
  for (int i = 0; i < letters; ++i) {
    const Glyph* glyph = FindGlyph(name[i]);
    if (!glyph) continue;
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx) {
        if (glyph->rows[static_cast<size_t>(gy)][gx] != '#') continue;
        // Starting at 1 leaves the top and left pixel line of each block in the background colour,
        // so the blocks show as separate 7 x 7 squares.
        for (int dy = 1; dy < kBlock; ++dy)
          for (int dx = 1; dx < kBlock; ++dx)
            set(left + i * kAdvance + gx * kBlock + dx, top + gy * kBlock + dy, 0xFF, 0xFF, 0xFF);
      }
  }
  // Four rows, 232 to 235, starting 12 pixels below the letters, which end before row 220.
  for (int y = top + 8 * kBlock + 4; y < top + 8 * kBlock + 8; ++y)
    for (int x = left; x < left + textWidth; ++x) set(x, y, 0xC8, 0xE6, 0xFF);
  return image;
}

IconImage MakeIcon() {
  IconImage icon;
  icon.width = 32;
  icon.height = 32;
  icon.argb.assign(32 * 32, 0);
  const Glyph* z = FindGlyph('Z');
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // The 3 x 3 pixels in each corner keep the value 0, whose alpha of 0 makes them transparent;
      // the rest gets alpha 0xFF.
      const bool corner = (x < 3 || x > 28) && (y < 3 || y > 28);
      if (!corner) icon.argb[static_cast<size_t>(y * 32 + x)] = 0xFF1E5AA8;
    }
  // Blocks of 3 x 3 pixels: the letter covers columns 9 to 23 and rows 6 to 26, inside the 32 x 32
  // square.
  for (int gy = 0; gy < 7; ++gy)
    for (int gx = 0; gx < 5; ++gx) {
      if (z->rows[static_cast<size_t>(gy)][gx] != '#') continue;
      for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx)
          icon.argb[static_cast<size_t>((6 + gy * 3 + dy) * 32 + 9 + gx * 3 + dx)] = 0xFFFFFFFF;
    }
  return icon;
}

// The local static is built on the first call, and the language makes that happen once even if
// several threads call together.
const std::shared_ptr<const DibImage>& Logo() {
  static const std::shared_ptr<const DibImage> logo = std::make_shared<const DibImage>(MakeLogo());
  return logo;
}

}  // namespace

std::vector<uint8_t> BitmapResourceBytes(uint32_t id) {
  if (id != kLogoBitmapId) return {};
  const DibImage& image = *Logo();
  // Filled with zeros, so the two bytes after the pixels need no writing of their own.
  std::vector<uint8_t> out(kInfoHeaderBytes + image.pixels.size() + kTrailingPadBytes, 0);
  Put32(out, 0, kInfoHeaderBytes);                        // biSize
  Put32(out, 4, static_cast<uint32_t>(image.width));      // biWidth
  Put32(out, 8, static_cast<uint32_t>(image.height));     // biHeight > 0: bottom-up
  Put16(out, 12, 1);                                      // biPlanes
  Put16(out, 14, 24);                                     // biBitCount
  Put32(out, 16, 0);                                      // biCompression: BI_RGB
  Put32(out, 20, static_cast<uint32_t>(image.pixels.size()));  // biSizeImage
  Put32(out, 24, 2835);                                   // 72 dpi
  Put32(out, 28, 2835);
  std::memcpy(out.data() + kInfoHeaderBytes, image.pixels.data(), image.pixels.size());
  return out;
}

std::vector<uint8_t> BitmapFileBytes(uint32_t id) {
  std::vector<uint8_t> dib = BitmapResourceBytes(id);
  if (dib.empty()) return {};
  std::vector<uint8_t> out(kFileHeaderBytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(kFileHeaderBytes + dib.size()));
  // Where the pixels start in the file: 14 + 40 = 54. The reserved bytes 6 to 9 stay zero.
  Put32(out, 10, static_cast<uint32_t>(kFileHeaderBytes + kInfoHeaderBytes));
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

std::shared_ptr<const DibImage> LoadBitmapResource(uint32_t id) {
  if (id != kLogoBitmapId) return nullptr;
  return Logo();
}

// The pointer is to a static image that lasts until the program ends; the caller must not delete
// it.
const IconImage* LoadIconResource(uint32_t id) {
  if (id != kProgramIconId) return nullptr;
  static const IconImage icon = MakeIcon();
  return &icon;
}

}  // namespace zentrel::ui
