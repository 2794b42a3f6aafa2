#include "ui/win32/system_icons.h"

#include <map>
#include <mutex>

#include "ui/framework/resources.h"
#include "ui/win32/win32_api.h"

namespace zentrel::ui::win32 {
namespace {

::HICON MakeIcon(const IconImage& image) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = image.width;
  header.bV5Height = -image.height;  // top row first, as the image holds it
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HBITMAP colour = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                      nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (!colour || !bits) return nullptr;
  std::copy(image.argb.begin(), image.argb.end(), static_cast<uint32_t*>(bits));
  // The alpha channel says what shows; the mask only has to be there.
  HBITMAP mask = ::CreateBitmap(image.width, image.height, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  ::HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(colour);
  ::DeleteObject(mask);
  return icon;
}

}  // namespace

void* SystemIconOf(HICON icon) {
  static std::mutex mutex;
  static std::map<HICON, ::HICON> made;
  std::lock_guard lock(mutex);
  if (auto it = made.find(icon); it != made.end()) return it->second;
  const IconImage* image = LoadIconResource(icon);
  ::HICON system = image && image->width > 0 ? MakeIcon(*image) : nullptr;
  made.emplace(icon, system);
  return system;
}

}  // namespace zentrel::ui::win32
