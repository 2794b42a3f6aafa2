// A window's picture as the screen shows it (under wine, on the virtual X server), for
// the tests that look at what was drawn and for the pictures of docs/screenshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zentrel::ui::win32test {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;  // rows bottom first, each padded to 4 bytes
  size_t Stride() const { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }
};

// The window, frame and all, brought to the front and painted first; `pump` delivers
// what else the test's own thread must deliver meanwhile (null: only its window
// messages). The window may be another program's.
Picture TakePicture(void* window, void (*pump)() = nullptr);
// More than one colour in it: something was drawn.
bool Drawn(const Picture& picture);
// A 24-bit BMP file.
bool SaveBitmap(const Picture& picture, const std::string& path);

}  // namespace zentrel::ui::win32test
